/*
 * Items live in one circular buffer, written at writeIndex and read at readIndex, each wrapping to
 * 0 at the capacity. Equal indexes can mean empty or full, so count decides which. A push into a
 * full queue first moves the items to a larger buffer, in order from slot 0.
 */
#include "dsp/ArrayList.h"

#include "dsp/AllocHooks.h"
#include "dsp/VmLog.h"

#include <cstring>

namespace
{
unsigned char* slot (ArrayList* list, int index)
{
    return list->buffer + (size_t) index * (size_t) list->itemSize;
}

bool grow (ArrayList* list)
{
    // A queue whose first buffer could not be had starts again at 4 items.
    const int oldCapacity = list->capacity;
    const int newCapacity = oldCapacity > 0 ? oldCapacity * 2 : 4;
    if (VmLogLevel >= VM_LOG_DEBUG)
        VmLogDebug ("ArrayList", "growing array from %d to %d items", oldCapacity, newCapacity);

    const size_t itemBytes = (size_t) list->itemSize;
    unsigned char* grown = static_cast<unsigned char*> (DspMalloc (itemBytes * (size_t) newCapacity));
    if (grown == nullptr)
    {
        if (VmLogLevel >= VM_LOG_ERROR)
            VmLogError ("ArrayList", "no memory to grow array to %d items", newCapacity);
        return false;
    }

    // The queue is full, so its items run from the read index to the end of
    // the buffer and then from the start up to the read index.
    const int tail = oldCapacity - list->readIndex;
    if (tail > 0)
        memcpy (grown, slot (list, list->readIndex), itemBytes * (size_t) tail);
    // With capacity 4 and readIndex 3, slot 3 goes to 0 and slots 0 to 2 go to 1 to 3. With no old
    // buffer both copies are skipped.
    if (list->readIndex > 0)
        memcpy (grown + itemBytes * (size_t) tail, list->buffer, itemBytes * (size_t) list->readIndex);

    // The old buffer is released after the copies, so a failed growth leaves the queue intact.
    DspFree (list->buffer);
    list->buffer = grown;
    list->readIndex = 0;
    list->writeIndex = oldCapacity;
    list->capacity = newCapacity;
    return true;
}
} // namespace

ArrayList::ArrayList (int64_t size, int slots)
    : itemSize (size > 0 ? size : 1)
{
    if (slots > 0)
        buffer = static_cast<unsigned char*> (DspMalloc ((size_t) itemSize * (size_t) slots));
    // A failed allocation leaves capacity at 0, which equals count, so the first push tries grow.
    if (buffer != nullptr)
        capacity = slots;
}

ArrayList::~ArrayList()
{
    DspFree (buffer);
}

bool ArrayListPush (ArrayList* list, const void* item)
{
    if (list->count == list->capacity && ! grow (list))
        return false;

    memcpy (slot (list, list->writeIndex), item, (size_t) list->itemSize);
    if (++list->writeIndex == list->capacity)
        list->writeIndex = 0;
    ++list->count;
    return true;
}

bool ArrayListPop (ArrayList* list, void* item)
{
    if (list->count == 0)
        return false;

    memcpy (item, slot (list, list->readIndex), (size_t) list->itemSize);
    if (++list->readIndex == list->capacity)
        list->readIndex = 0;
    --list->count;
    return true;
}
