#include "card_record.h"

static volatile LONG g_next;
static volatile LONG g_lost;
static KitCardEvent g_events[KIT_CARD_EVENTS];

void RecordEvent(const KitCardEvent* event)
{
    const LONG index = InterlockedIncrement(&g_next) - 1;
    if (index >= KIT_CARD_EVENTS) {
        InterlockedIncrement(&g_lost);
        return;
    }
    g_events[index] = *event;
    g_events[index].time = KeQueryPerformanceCounter(NULL).QuadPart;
}

NTSTATUS ReadRecord(KitCardRecord* out, ULONG outputBytes, ULONG_PTR* returned)
{
    LONG count = g_next;
    if (outputBytes < sizeof(KitCardRecord))
        return STATUS_BUFFER_TOO_SMALL;
    if (count > KIT_CARD_EVENTS)
        count = KIT_CARD_EVENTS;
    out->count = count;
    out->lost = g_lost;
    RtlCopyMemory(out->events, g_events, count * sizeof(KitCardEvent));
    *returned = sizeof(KitCardRecord);
    return STATUS_SUCCESS;
}

void ClearRecord(void)
{
    InterlockedExchange(&g_next, 0);
    InterlockedExchange(&g_lost, 0);
}
