// A ring queue of fixed-size items copied in and out by value; it doubles
// when a push finds it full. It holds the deferred commands of an effect and
// is used on the audio thread by its one owner, without a lock.
#pragma once

#include <cstddef>
#include <cstdint>

struct ArrayList
{
    // Buffer of capacity items from DspMalloc.
    ArrayList (int64_t itemSize, int capacity);
    ~ArrayList();

    ArrayList (const ArrayList&) = delete;
    ArrayList& operator= (const ArrayList&) = delete;

    int writeIndex = 0;
    int readIndex = 0;
    int count = 0;
    int64_t itemSize;
    int capacity = 0;
    unsigned char* buffer = nullptr;
};

// Appends a copy of itemSize bytes from item. Returns false only when the
// queue was full and could not grow (the item is then not queued).
bool ArrayListPush (ArrayList* list, const void* item);

// Copies the oldest item to item and removes it; false when empty.
bool ArrayListPop (ArrayList* list, void* item);
