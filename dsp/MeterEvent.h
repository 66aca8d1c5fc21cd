// Meter events (time-stamped levels and detections) in single-producer,
// single-consumer rings with one atomic count. The producer is the audio
// thread of the effect that owns a queue set; the consumer is the caller of
// the container's dispatcher. No lock is taken and neither side waits.
#pragma once

#include <atomic>
#include <cstdint>

// The unit of the queues: three 32-bit fields.
struct MeterEvent
{
    float seconds;   // the set's sample clock / its sample rate at the push
    int32_t kind;    // code chosen by the producer
    float value;     // dB or another quantity named by the kind
};

static_assert (sizeof (MeterEvent) == 12, "a meter event is three 32-bit fields");

constexpr int METER_QUEUE_ITEM_SIZE = 12;
constexpr int METER_QUEUE_SET_MAX_QUEUES = 8;

// One ring. The producer alone moves writeIndex, the consumer alone moves
// readIndex; count is the only field both write, and only atomically: it is
// raised after an item is written and lowered after an item is read, so
// neither side ever sees a half-written item.
struct MeterQueue
{
    int itemSize;                 // bytes, 12
    int capacity;                 // items
    std::atomic<int> count;       // items held
    unsigned char* items;         // capacity * itemSize bytes, zeroed
    int readIndex;
    int writeIndex;
};

struct MeterQueueSet
{
    float sampleRate;             // Hz
    int queueCount;               // 1 .. 8
    MeterQueue* queues[METER_QUEUE_SET_MAX_QUEUES];
    int64_t clock;                // samples processed by the owner since creation
};

// A stand-alone ring of capacity meter events; null when capacity < 1 or
// memory is short. Release with MeterQueueFree.
MeterQueue* MeterQueueCreate (int capacity);
void MeterQueueFree (MeterQueue* queue);
// Producer: appends a copy of the event; false (and nothing changes) when the
// ring is full.
bool MeterQueueWrite (MeterQueue* queue, const MeterEvent& event);
// Consumer: takes the oldest event into *event; false when the ring is empty.
bool MeterQueuePop (MeterQueue* queue, MeterEvent* event);

// queues rings (cut to 8) of capacity events each, clock 0. Null, with a log
// line, when the rate is not positive, queues or capacity is below 1, or
// memory is short. Called when the owner is created.
MeterQueueSet* MeterQueueSetCreate (float sampleRate, int queues, int capacity);
// Frees every ring and the set; nothing for null.
void MeterQueueSetDelete (MeterQueueSet* set);

// Audio thread: pushes {clock / sampleRate, kind, value} to one queue. A full
// queue drops the event; an index outside the set is ignored. Returns
// whether the event was queued.
bool MeterQueuePush (MeterQueueSet* set, int queue, int kind, float value);

// Consumer: copies up to *count events of one queue, oldest first, into
// events and stores the number copied in *count. An index outside the set
// or a *count of 0 or less gives 0 events; so do a null set or events. A
// null count reads nothing.
void MeterQueueRead (MeterQueueSet* set, int queue, MeterEvent* events, int* count);

// Audio thread: adds one block of n samples to the clock.
void MeterQueueSetAdvanceClock (MeterQueueSet* set, int n);
// Sets the clock to 0.
void MeterQueueSetResetClock (MeterQueueSet* set);
