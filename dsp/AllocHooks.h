// Allocation entry points of the DSP layer and of the preset records. Every
// DSP object, table, ring and parameter list is allocated and released here,
// at creation time only (never on the audio thread while processing). Each
// entry can be redirected by an optional hook; with none installed they are
// the C heap, so either family's free releases either family's memory.
#pragma once

#include <cstddef>

typedef void* (*AllocHookFn) (size_t size);
typedef void (*FreeHookFn) (void* p);

struct AllocHooks
{
    AllocHookFn dspAlloc = nullptr;
    AllocHookFn dspFallbackAlloc = nullptr;
    FreeHookFn dspFree = nullptr;
    AllocHookFn auxAlloc = nullptr;
    AllocHookFn auxFallbackAlloc = nullptr;
    FreeHookFn auxFree = nullptr;
};

// The process-wide hooks; all null in this product.
extern AllocHooks gAllocHooks;

// Zeroed block of size bytes, or null when the heap and any fallback fail.
void* DspCalloc (size_t size);
// As DspCalloc without zeroing.
void* DspMalloc (size_t size);
// Releases a block; nothing for null.
void DspFree (void* p);

void* AuxCalloc (size_t size);
void* AuxMalloc (size_t size);
void AuxFree (void* p);
