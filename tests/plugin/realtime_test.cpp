// The loaded module under a host that watches real-time safety: every
// allocation of this program (malloc and its kin, operator new and delete)
// passes through functions defined here and exported from the executable, so
// the module binds to them as well; the host then counts those its processing
// thread makes while it drives the instance, with parameter changes every
// block, at the rates and block lengths hosts use.
#include "PluginTestSupport.h"
#include "tests/common/CountingMalloc.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <iterator>
#include <link.h>
#include <new>
#include <pthread.h>
#include <string>
#include <thread>

namespace
{
std::atomic<bool> watching { false };
std::atomic<pthread_t> watchedThread {};
std::atomic<long> allocations { 0 };
// Of those, the ones the module's own code asked for, by kind.
std::atomic<long> moduleMallocs { 0 };
std::atomic<long> moduleNews { 0 };
// Who asked for the first few, to name in a failure.
std::atomic<void*> firstCallers[8];
// Where the module's code lies in memory.
std::atomic<std::uintptr_t> moduleStart { 0 }, moduleEnd { 0 };

bool fromModule (void* caller)
{
    const auto address = reinterpret_cast<std::uintptr_t> (caller);
    return address >= moduleStart.load (std::memory_order_relaxed) && address < moduleEnd.load (std::memory_order_relaxed);
}

void noteAllocation (void* caller, std::atomic<long>& moduleKind)
{
    if (! watching.load (std::memory_order_relaxed) || pthread_equal (pthread_self(), watchedThread.load()) == 0)
        return;
    const long n = allocations.fetch_add (1, std::memory_order_relaxed);
    if (n < (long) std::size (firstCallers))
        firstCallers[n].store (caller, std::memory_order_relaxed);
    if (fromModule (caller))
        moduleKind.fetch_add (1, std::memory_order_relaxed);
}
}

void CountAllocation (void* caller)
{
    noteAllocation (caller, moduleMallocs);
}

#if TARVEX_COUNTS_ALLOCATIONS
namespace
{
void* allocateOrThrow (size_t n, void* caller)
{
    noteAllocation (caller, moduleNews);
    if (void* p = __libc_malloc (n != 0 ? n : 1))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (size_t n, std::align_val_t alignment, void* caller)
{
    noteAllocation (caller, moduleNews);
    if (void* p = __libc_memalign ((size_t) alignment, n != 0 ? n : 1))
        return p;
    throw std::bad_alloc();
}
}

void* operator new (size_t n) { return allocateOrThrow (n, __builtin_return_address (0)); }
void* operator new[] (size_t n) { return allocateOrThrow (n, __builtin_return_address (0)); }
void* operator new (size_t n, const std::nothrow_t&) noexcept
{
    noteAllocation (__builtin_return_address (0), moduleNews);
    return __libc_malloc (n != 0 ? n : 1);
}
void* operator new[] (size_t n, const std::nothrow_t&) noexcept
{
    noteAllocation (__builtin_return_address (0), moduleNews);
    return __libc_malloc (n != 0 ? n : 1);
}
void* operator new (size_t n, std::align_val_t a) { return allocateAligned (n, a, __builtin_return_address (0)); }
void* operator new[] (size_t n, std::align_val_t a) { return allocateAligned (n, a, __builtin_return_address (0)); }
void operator delete (void* p) noexcept { __libc_free (p); }
void operator delete[] (void* p) noexcept { __libc_free (p); }
void operator delete (void* p, size_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, size_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { __libc_free (p); }
#endif

namespace
{
// Counts what the calling thread allocates while it lives.
class Watch
{
public:
    Watch()
    {
        allocations = 0;
        moduleMallocs = 0;
        moduleNews = 0;
        watchedThread = pthread_self();
        watching = true;
    }
    ~Watch() { watching = false; }
};

// Finds the loaded module's executable segments (the module is loaded by the
// time an instance exists).
bool findModuleCode (const juce::File& binary)
{
    struct Search
    {
        std::string path;
        std::uintptr_t start = 0, end = 0;
    } search { binary.getFullPathName().toStdString() };

    dl_iterate_phdr (
        [] (dl_phdr_info* info, size_t, void* data)
        {
            auto& s = *static_cast<Search*> (data);
            if (info->dlpi_name == nullptr || s.path != juce::File (info->dlpi_name).getFullPathName().toStdString())
                return 0;
            for (int i = 0; i < info->dlpi_phnum; ++i)
            {
                const auto& segment = info->dlpi_phdr[i];
                if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X) != 0)
                {
                    const auto begin = (std::uintptr_t) (info->dlpi_addr + segment.p_vaddr);
                    s.start = s.start == 0 ? begin : std::min (s.start, begin);
                    s.end = std::max (s.end, begin + (std::uintptr_t) segment.p_memsz);
                }
            }
            return 1;
        },
        &search);

    moduleStart = search.start;
    moduleEnd = search.end;
    return search.start != 0;
}

// The functions (and their files) that made the first allocations counted.
std::string callersOf (long count)
{
    std::string text;
    for (long i = 0; i < std::min (count, (long) std::size (firstCallers)); ++i)
    {
        Dl_info info {};
        if (dladdr (firstCallers[i].load(), &info) != 0)
            text += std::string ("\n  ") + (info.dli_sname != nullptr ? info.dli_sname : "?") + " in "
                    + (info.dli_fname != nullptr ? info.dli_fname : "?") + " +0x"
                    + juce::String::toHexString ((juce::pointer_sized_int) ((char*) firstCallers[i].load()
                                                                            - (char*) info.dli_fbase)).toStdString();
    }
    return text;
}

struct PlayCase
{
    double rate;
    int blockSize;
};

// Blocks per case: enough for every parameter to change many times over,
// whatever the block length.
int blocksFor (int blockSize)
{
    return blockSize == 1 ? 3000 : blockSize <= 64 ? 600 : 150;
}
}

TEST (PluginRealTime, ProcessAllocatesNothingWithParameterChangesEveryBlock)
{
    if (! TARVEX_COUNTS_ALLOCATIONS)
        GTEST_SKIP() << "a sanitizer's allocator stands where the counting one would";

    auto plugin = LoadTarvex();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (findModuleCode (TarvexModuleBinary())) << TarvexModuleBinary().getFullPathName();
    auto params = HostParameters (*plugin);
    ASSERT_EQ (params.size(), 15);

    // The module's own code allocates through this program's functions: its
    // state goes into blocks it allocates with malloc and its kin, and a
    // parameter's text is a string it makes with operator new.
    {
        Watch watch;
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        for (auto* p : params)
            p->getText (0.5f, 128);
        EXPECT_GT (moduleMallocs.load(), 0) << "the module does not bind to this program's malloc";
        EXPECT_GT (moduleNews.load(), 0) << "the module does not bind to this program's operator new";
    }

    const PlayCase cases[] = { { 44100.0, 1 },  { 44100.0, 64 },   { 44100.0, 512 }, { 44100.0, 4096 },
                               { 48000.0, 1 },  { 48000.0, 64 },   { 48000.0, 512 }, { 48000.0, 4096 },
                               { 96000.0, 1 },  { 96000.0, 64 },   { 96000.0, 512 }, { 96000.0, 4096 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("rate " + std::to_string (c.rate) + ", block " + std::to_string (c.blockSize));
        plugin->setRateAndBufferSizeDetails (c.rate, c.blockSize);
        plugin->prepareToPlay (c.rate, c.blockSize);

        juce::AudioBuffer<float> buffer (2, c.blockSize);
        juce::MidiBuffer midi;
        long counted = -1;
        const int blocks = blocksFor (c.blockSize);

        // This host's own buffer lists grow to size in the first block after
        // a prepare; that block runs here, before the processing thread
        // starts, whose every block (its first included) is counted.
        plugin->processBlock (buffer, midi);

        // The host's processing thread: every block one parameter or another
        // moves, sent to the module as parameter changes of that block.
        std::thread audio ([&]
        {
            juce::Random random (17);
            // Buffers and values are ready before the watch starts.
            const auto noise = TestNoise (2, c.blockSize, 9);
            Watch watch;
            for (int block = 0; block < blocks; ++block)
            {
                params[block % params.size()]->setValue (random.nextFloat());
                params[(block * 7 + 3) % params.size()]->setValue (random.nextFloat());
                for (int ch = 0; ch < 2; ++ch)
                    buffer.copyFrom (ch, 0, noise, ch, 0, c.blockSize);
                plugin->processBlock (buffer, midi);
            }
            // Last, every parameter to its top, in one block.
            for (auto* p : params)
                p->setValue (1.0f);
            plugin->processBlock (buffer, midi);
            counted = allocations.load();
        });
        audio.join();
        plugin->releaseResources();

        EXPECT_EQ (counted, 0) << "allocations on the processing thread over " << blocks + 1 << " blocks, from"
                               << callersOf (counted);

        // The changes reached the module inside those blocks: its state holds
        // the last values.
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        const auto chunk = PluginChunkOf (ComponentStateOf (state));
        ASSERT_EQ (chunk.getSize(), 60u);
        for (int i = 0; i < 15; ++i)
        {
            const auto bits = juce::ByteOrder::littleEndianInt (static_cast<const char*> (chunk.getData()) + 4 * i);
            EXPECT_EQ (bits, 0x3f800000u) << "parameter " << i << " did not reach 1";
        }
    }
}
