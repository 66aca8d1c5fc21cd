/*
 * Carries time-stamped meter events from an audio thread to a reader through fixed-size rings,
 * several of which can share one sample clock in a set. A push builds an event from the clock and
 * copies it into one ring; a read pops events until the caller's array is full or the ring is
 * empty. The atomic count tells both sides whether a slot is free or filled. Memory is taken only
 * when a ring or set is created, so pushing and reading allocate nothing.
 */
#include "dsp/MeterEvent.h"

#include "dsp/AllocHooks.h"
#include "dsp/VmLog.h"

#include <cstring>
#include <new>

namespace
{
const char* const logTag = "MeterQueue";

// Wraps by comparison, so the capacity need not be a power of two: with 3 items the index runs 0,
// 1, 2, 0.
int nextIndex (int index, int capacity)
{
    return index + 1 >= capacity ? 0 : index + 1;
}
}

MeterQueue* MeterQueueCreate (int capacity)
{
    if (capacity < 1)
        return nullptr;
    void* memory = DspCalloc (sizeof (MeterQueue));
    if (memory == nullptr)
        return nullptr;
    // Placement new begins the life of the atomic count; the fields are then assigned one by one,
    // as the struct gives them no initial values.
    MeterQueue* queue = new (memory) MeterQueue;
    queue->itemSize = METER_QUEUE_ITEM_SIZE;
    queue->capacity = capacity;
    queue->count.store (0);
    queue->readIndex = 0;
    queue->writeIndex = 0;
    queue->items = static_cast<unsigned char*> (DspCalloc ((size_t) capacity * METER_QUEUE_ITEM_SIZE));
    if (queue->items == nullptr)
    {
        MeterQueueFree (queue);
        return nullptr;
    }
    return queue;
}

void MeterQueueFree (MeterQueue* queue)
{
    if (queue == nullptr)
        return;
    // The items go first, because their pointer lives in the queue's own memory. The destructor is
    // called by hand since that memory came from DspCalloc.
    DspFree (queue->items);
    queue->~MeterQueue();
    DspFree (queue);
}

bool MeterQueueWrite (MeterQueue* queue, const MeterEvent& event)
{
    // Only the consumer lowers count, so room seen here cannot vanish before the copy below.
    if (queue->count.load() >= queue->capacity)
        return false;
    memcpy (queue->items + (size_t) queue->writeIndex * queue->itemSize, &event, sizeof (MeterEvent));
    queue->writeIndex = nextIndex (queue->writeIndex, queue->capacity);
    queue->count.fetch_add (1);
    return true;
}

bool MeterQueuePop (MeterQueue* queue, MeterEvent* event)
{
    if (queue->count.load() <= 0)
        return false;
    memcpy (event, queue->items + (size_t) queue->readIndex * queue->itemSize, sizeof (MeterEvent));
    queue->readIndex = nextIndex (queue->readIndex, queue->capacity);
    // Lowered last: until then the producer counts the slot as taken and cannot overwrite it
    // during the copy.
    queue->count.fetch_sub (1);
    return true;
}

MeterQueueSet* MeterQueueSetCreate (float sampleRate, int queues, int capacity)
{
    // Written as a negated comparison so that a NaN rate is refused too.
    if (!(sampleRate > 0.0f) || queues < 1 || capacity < 1)
    {
        if (VmLogLevel >= VM_LOG_ERROR)
            VmLogError (logTag, "MeterQueueSetCreate: bad arguments (rate %g, queues %d, capacity %d)",
                        (double) sampleRate, queues, capacity);
        return nullptr;
    }
    // Zeroed memory leaves unused queue pointers null, which lets MeterQueueSetDelete walk all the
    // slots, even after a creation that stopped half way.
    MeterQueueSet* set = static_cast<MeterQueueSet*> (DspCalloc (sizeof (MeterQueueSet)));
    if (set == nullptr)
        return nullptr;
    set->sampleRate = sampleRate;
    set->queueCount = queues > METER_QUEUE_SET_MAX_QUEUES ? METER_QUEUE_SET_MAX_QUEUES : queues;
    set->clock = 0;
    for (int q = 0; q < set->queueCount; ++q)
    {
        set->queues[q] = MeterQueueCreate (capacity);
        if (set->queues[q] == nullptr)
        {
            if (VmLogLevel >= VM_LOG_ERROR)
                VmLogError (logTag, "MeterQueueSetCreate: out of memory for %d events", capacity);
            MeterQueueSetDelete (set);
            return nullptr;
        }
    }
    return set;
}

void MeterQueueSetDelete (MeterQueueSet* set)
{
    if (set == nullptr)
        return;
    for (int q = 0; q < METER_QUEUE_SET_MAX_QUEUES; ++q)
        MeterQueueFree (set->queues[q]);
    DspFree (set);
}

bool MeterQueuePush (MeterQueueSet* set, int queue, int kind, float value)
{
    if (queue < 0 || queue >= set->queueCount)
        return false;
    // The clock is converted to single before the division, so stamps lose
    // sample resolution after about 2^24 samples.
    const MeterEvent event = { (float) set->clock / set->sampleRate, (int32_t) kind, value };
    return MeterQueueWrite (set->queues[queue], event);
}

void MeterQueueRead (MeterQueueSet* set, int queue, MeterEvent* events, int* count)
{
    if (count == nullptr)
        return;
    // count is both input and output: the request is saved before the zero is stored, so the early
    // return below reports no events.
    const int asked = *count;
    *count = 0;
    if (set == nullptr || events == nullptr || queue < 0 || queue >= set->queueCount || asked <= 0)
        return;
    int copied = 0;
    // The room test comes first; popping with a full array would remove an event that has nowhere
    // to go.
    while (copied < asked && MeterQueuePop (set->queues[queue], events + copied))
        ++copied;
    *count = copied;
}

// Events pushed between two advances share one stamp: at 48000 Hz, with 24000 samples counted, it
// is 0.5 s. The clock is not atomic, so advance it on the thread that pushes.
void MeterQueueSetAdvanceClock (MeterQueueSet* set, int n)
{
    if (n > 0)
        set->clock += n;
}

void MeterQueueSetResetClock (MeterQueueSet* set)
{
    set->clock = 0;
}
