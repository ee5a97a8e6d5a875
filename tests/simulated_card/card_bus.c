/* The card's modem mode as its USB composite device shows itself: the device, its modem
 * function (&MI_00) and its diagnostics port function (&MI_01), each with the IDs that USB
 * reports for such a device. On Windows the hub reports the device and the composite driver
 * reports the functions as the device's children; Wine has no composite driver, so the card
 * reports all three as children of its own root node. The system makes their nodes, finds and
 * installs their drivers and starts them; the card only answers what it is asked. */
#include "card_bus.h"

#include "card_filters.h"
#include "card_record.h"
#include "card_unload.h"

/* How long the settle waits for the system at most: far beyond a pass, so that only a system
 * that stopped answering ends it. */
#define KIT_SETTLE_PATIENCE_SECONDS 300
#define KIT_ID_CHARS 512

typedef struct Bus {
    PDEVICE_OBJECT fdo;
    PDEVICE_OBJECT rootNode;
    PDEVICE_OBJECT lower;
    KEVENT queried; /* set by each query of the bus's children */
} Bus;

typedef struct Node {
    ULONG which; /* a KitCardNode */
    KitCardModem modem;
    BOOLEAN present; /* a node that has left the bus is deleted at its removal */
    BOOLEAN filtersLoaded;
} Node;

static Bus g_bus;
static KSPIN_LOCK g_nodesLock;
static PDEVICE_OBJECT g_nodes[KIT_CARD_NODES];

NTSTATUS NTAPI AddCardBus(PDRIVER_OBJECT driver, PDEVICE_OBJECT rootNode)
{
    PDEVICE_OBJECT fdo;
    NTSTATUS status;
    if (g_bus.fdo)
        return STATUS_DEVICE_ALREADY_ATTACHED;
    status = IoCreateDevice(driver, 0, NULL, FILE_DEVICE_BUS_EXTENDER, 0, FALSE, &fdo);
    if (!NT_SUCCESS(status))
        return status;
    g_bus.lower = IoAttachDeviceToDeviceStack(fdo, rootNode);
    if (!g_bus.lower) {
        IoDeleteDevice(fdo);
        return STATUS_NO_SUCH_DEVICE;
    }
    KeInitializeSpinLock(&g_nodesLock);
    KeInitializeEvent(&g_bus.queried, SynchronizationEvent, FALSE);
    g_bus.rootNode = rootNode;
    fdo->Flags &= ~DO_DEVICE_INITIALIZING;
    g_bus.fdo = fdo;
    return STATUS_SUCCESS;
}

/* IDs as text: each Put appends, EndId closes one ID of a list. */
typedef struct IdText {
    WCHAR chars[KIT_ID_CHARS];
    ULONG length;
} IdText;

static void Put(IdText* text, const WCHAR* part)
{
    while (*part && text->length < KIT_ID_CHARS - 2)
        text->chars[text->length++] = *part++;
}

static void PutHex(IdText* text, ULONG value, ULONG digits)
{
    static const WCHAR hex[] = L"0123456789ABCDEF";
    while (digits-- && text->length < KIT_ID_CHARS - 2)
        text->chars[text->length++] = hex[(value >> (4 * digits)) & 0xF];
}

static void EndId(IdText* text)
{
    text->chars[text->length++] = 0;
}

static ULONG Interface(const Node* node)
{
    return node->which - KIT_CARD_MODEM_FUNCTION;
}

/* USB\VID_vvvv&PID_pppp, with &REV_rrrr when asked, and a function's &MI_nn. */
static void PutDeviceId(IdText* text, const Node* node, BOOLEAN revision)
{
    Put(text, L"USB\\VID_");
    PutHex(text, node->modem.vendor, 4);
    Put(text, L"&PID_");
    PutHex(text, node->modem.product, 4);
    if (revision) {
        Put(text, L"&REV_");
        PutHex(text, node->modem.revision, 4);
    }
    if (node->which != KIT_CARD_DEVICE) {
        Put(text, L"&MI_");
        PutHex(text, Interface(node), 2);
    }
    EndId(text);
}

/* The device carries its serial number and is unique by it. A function is told apart by its
 * interface number; Windows puts its parent's prefix before it. */
static void PutInstanceId(IdText* text, const Node* node)
{
    if (node->which == KIT_CARD_DEVICE) {
        Put(text, L"KITCARD");
        PutHex(text, node->modem.product, 4);
    } else {
        PutHex(text, Interface(node), 4);
    }
    EndId(text);
}

/* A composite device of class 0 names its class by the interfaces; the card's functions are
 * vendor-specific, as a data card's modem and port functions are. */
static void PutCompatibleIds(IdText* text, const Node* node)
{
    if (node->which == KIT_CARD_DEVICE) {
        Put(text, L"USB\\DevClass_00&SubClass_00&Prot_00");
        EndId(text);
        Put(text, L"USB\\DevClass_00&SubClass_00");
        EndId(text);
        Put(text, L"USB\\DevClass_00");
        EndId(text);
        Put(text, L"USB\\COMPOSITE");
        EndId(text);
        return;
    }
    Put(text, L"USB\\Class_FF&SubClass_FF&Prot_FF");
    EndId(text);
    Put(text, L"USB\\Class_FF&SubClass_FF");
    EndId(text);
    Put(text, L"USB\\Class_FF");
    EndId(text);
}

static NTSTATUS NodeId(const Node* node, BUS_QUERY_ID_TYPE type, ULONG_PTR* information)
{
    IdText text;
    WCHAR* copy;
    text.length = 0;
    switch (type) {
    case BusQueryDeviceID:
        PutDeviceId(&text, node, FALSE);
        break;
    case BusQueryInstanceID:
        PutInstanceId(&text, node);
        break;
    case BusQueryHardwareIDs:
        PutDeviceId(&text, node, TRUE);
        PutDeviceId(&text, node, FALSE);
        EndId(&text);
        break;
    case BusQueryCompatibleIDs:
        PutCompatibleIds(&text, node);
        EndId(&text);
        break;
    default:
        return STATUS_NOT_SUPPORTED;
    }
    copy = ExAllocatePool(PagedPool, text.length * sizeof(WCHAR));
    if (!copy)
        return STATUS_INSUFFICIENT_RESOURCES;
    RtlCopyMemory(copy, text.chars, text.length * sizeof(WCHAR));
    *information = (ULONG_PTR)copy;
    return STATUS_SUCCESS;
}

static void NodeCapabilities(const Node* node, DEVICE_CAPABILITIES* caps)
{
    caps->Removable = node->which == KIT_CARD_DEVICE;
    caps->UniqueID = node->which == KIT_CARD_DEVICE;
    caps->Address = node->which == KIT_CARD_DEVICE ? 1 : Interface(node);
}

static void RecordPnp(const Node* node, const IO_STACK_LOCATION* stack)
{
    KitCardEvent event;
    RtlZeroMemory(&event, sizeof event);
    event.kind = KIT_CARD_PNP;
    event.code = stack->MinorFunction;
    if (stack->MinorFunction == IRP_MN_QUERY_ID)
        event.propertyId = stack->Parameters.QueryId.IdType;
    event.node = node->which;
    RecordEvent(&event);
}

static void RecordFilters(const Node* node, NTSTATUS status)
{
    KitCardEvent event;
    RtlZeroMemory(&event, sizeof event);
    event.kind = KIT_CARD_FILTER;
    event.code = (ULONG)status;
    event.node = node->which;
    RecordEvent(&event);
}

static NTSTATUS Complete(PIRP irp, NTSTATUS status, ULONG_PTR information)
{
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = information;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

static NTSTATUS NodePnp(PDEVICE_OBJECT device, PIRP irp)
{
    IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
    Node* node = device->DeviceExtension;
    NTSTATUS status = irp->IoStatus.Status;
    ULONG_PTR information = irp->IoStatus.Information;
    ULONG loaded = 0;

    RecordPnp(node, stack);
    switch (stack->MinorFunction) {
    case IRP_MN_QUERY_ID: {
        const NTSTATUS answered = NodeId(node, stack->Parameters.QueryId.IdType, &information);
        if (answered != STATUS_NOT_SUPPORTED)
            status = answered;
        break;
    }
    case IRP_MN_QUERY_CAPABILITIES:
        NodeCapabilities(node, stack->Parameters.DeviceCapabilities.Capabilities);
        status = STATUS_SUCCESS;
        break;
    case IRP_MN_START_DEVICE:
        Complete(irp, STATUS_SUCCESS, 0);
        if (!node->filtersLoaded) {
            node->filtersLoaded = TRUE;
            status = LoadUpperFilters(device, &loaded);
            if (loaded || !NT_SUCCESS(status))
                RecordFilters(node, status);
            NoteStackDrivers(device);
        }
        return STATUS_SUCCESS;
    case IRP_MN_SURPRISE_REMOVAL:
    case IRP_MN_QUERY_REMOVE_DEVICE:
    case IRP_MN_CANCEL_REMOVE_DEVICE:
    case IRP_MN_QUERY_STOP_DEVICE:
    case IRP_MN_CANCEL_STOP_DEVICE:
    case IRP_MN_STOP_DEVICE:
        status = STATUS_SUCCESS;
        break;
    case IRP_MN_REMOVE_DEVICE:
        Complete(irp, STATUS_SUCCESS, 0);
        /* A node still on the bus stays until it leaves it. */
        if (!node->present)
            IoDeleteDevice(device);
        return STATUS_SUCCESS;
    default:
        break;
    }
    return Complete(irp, status, information);
}

static PDEVICE_RELATIONS NodesOnTheBus(void)
{
    PDEVICE_RELATIONS relations =
        ExAllocatePool(PagedPool, FIELD_OFFSET(DEVICE_RELATIONS, Objects) + KIT_CARD_NODES * sizeof(PDEVICE_OBJECT));
    KIRQL irql;
    ULONG i;
    if (!relations)
        return NULL;
    relations->Count = 0;
    KeAcquireSpinLock(&g_nodesLock, &irql);
    for (i = 0; i < KIT_CARD_NODES; ++i) {
        if (g_nodes[i]) {
            ObReferenceObject(g_nodes[i]);
            relations->Objects[relations->Count++] = g_nodes[i];
        }
    }
    KeReleaseSpinLock(&g_nodesLock, irql);
    return relations;
}

static NTSTATUS PassDown(PIRP irp)
{
    IoSkipCurrentIrpStackLocation(irp);
    return IoCallDriver(g_bus.lower, irp);
}

static NTSTATUS BusPnp(PIRP irp)
{
    IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
    PDEVICE_OBJECT lower = g_bus.lower;
    NTSTATUS status;
    ULONG i;

    switch (stack->MinorFunction) {
    case IRP_MN_QUERY_DEVICE_RELATIONS:
        if (stack->Parameters.QueryDeviceRelations.Type == BusRelations) {
            PDEVICE_RELATIONS relations;
            UnloadDriversWithoutDevices();
            relations = NodesOnTheBus();
            if (!relations)
                return Complete(irp, STATUS_INSUFFICIENT_RESOURCES, 0);
            irp->IoStatus.Status = STATUS_SUCCESS;
            irp->IoStatus.Information = (ULONG_PTR)relations;
            KeSetEvent(&g_bus.queried, IO_NO_INCREMENT, FALSE);
        }
        return PassDown(irp);
    case IRP_MN_START_DEVICE:
    case IRP_MN_SURPRISE_REMOVAL:
        irp->IoStatus.Status = STATUS_SUCCESS;
        return PassDown(irp);
    case IRP_MN_REMOVE_DEVICE:
        irp->IoStatus.Status = STATUS_SUCCESS;
        IoSkipCurrentIrpStackLocation(irp);
        status = IoCallDriver(lower, irp);
        for (i = 0; i < KIT_CARD_NODES; ++i) {
            if (g_nodes[i])
                IoDeleteDevice(g_nodes[i]);
            g_nodes[i] = NULL;
        }
        IoDetachDevice(lower);
        IoDeleteDevice(g_bus.fdo);
        g_bus.fdo = NULL;
        return status;
    default:
        return PassDown(irp);
    }
}

NTSTATUS BusDispatch(PDEVICE_OBJECT device, PIRP irp)
{
    const UCHAR major = IoGetCurrentIrpStackLocation(irp)->MajorFunction;
    if (device == g_bus.fdo)
        return major == IRP_MJ_PNP ? BusPnp(irp) : PassDown(irp);
    if (major == IRP_MJ_PNP)
        return NodePnp(device, irp);
    /* What a function driver passes down to its node: opens and closes succeed. */
    if (major == IRP_MJ_CREATE || major == IRP_MJ_CLOSE || major == IRP_MJ_CLEANUP)
        return Complete(irp, STATUS_SUCCESS, 0);
    return Complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
}

static void DeleteNodes(PDEVICE_OBJECT* nodes)
{
    ULONG i;
    for (i = 0; i < KIT_CARD_NODES; ++i) {
        if (nodes[i])
            IoDeleteDevice(nodes[i]);
    }
}

static NTSTATUS PlugModem(const KitCardModem* modem)
{
    PDEVICE_OBJECT made[KIT_CARD_NODES] = {0};
    BOOLEAN busy;
    KIRQL irql;
    ULONG i;
    for (i = 0; i < KIT_CARD_NODES; ++i) {
        Node* node;
        /* A name of its own: the system names the node's interfaces after it. */
        const NTSTATUS status = IoCreateDevice(g_bus.fdo->DriverObject, sizeof(Node), NULL, FILE_DEVICE_UNKNOWN,
                                               FILE_AUTOGENERATED_DEVICE_NAME, FALSE, &made[i]);
        if (!NT_SUCCESS(status)) {
            DeleteNodes(made);
            return status;
        }
        node = made[i]->DeviceExtension;
        RtlZeroMemory(node, sizeof *node);
        node->which = i;
        node->modem = *modem;
        node->present = TRUE;
        made[i]->Flags &= ~DO_DEVICE_INITIALIZING;
    }
    KeAcquireSpinLock(&g_nodesLock, &irql);
    busy = g_nodes[KIT_CARD_DEVICE] != NULL;
    if (!busy)
        RtlCopyMemory(g_nodes, made, sizeof made);
    KeReleaseSpinLock(&g_nodesLock, irql);
    if (busy) {
        DeleteNodes(made);
        return STATUS_DEVICE_BUSY;
    }
    IoInvalidateDeviceRelations(g_bus.rootNode, BusRelations);
    return STATUS_SUCCESS;
}

/* As a surprise removal: the nodes are simply no longer on the bus. */
static NTSTATUS UnplugModem(void)
{
    KIRQL irql;
    ULONG i;
    KeAcquireSpinLock(&g_nodesLock, &irql);
    for (i = 0; i < KIT_CARD_NODES; ++i) {
        if (g_nodes[i]) {
            Node* node = g_nodes[i]->DeviceExtension;
            node->present = FALSE;
            g_nodes[i] = NULL;
        }
    }
    KeReleaseSpinLock(&g_nodesLock, irql);
    IoInvalidateDeviceRelations(g_bus.rootNode, BusRelations);
    return STATUS_SUCCESS;
}

NTSTATUS ShowModem(const KitCardModem* modem)
{
    if (!g_bus.fdo)
        return STATUS_DEVICE_NOT_CONNECTED;
    return modem->product ? PlugModem(modem) : UnplugModem();
}

NTSTATUS SettleBus(void)
{
    LARGE_INTEGER patience;
    int pass;
    if (!g_bus.fdo)
        return STATUS_DEVICE_NOT_CONNECTED;
    patience.QuadPart = -(LONGLONG)KIT_SETTLE_PATIENCE_SECONDS * 10000000;
    /* The system deals with one query of the bus at a time, and each query sees the nodes as
     * they are when it comes. The second query asked here comes once the pass of the first,
     * which saw the card as it is now, has ended with every node installed and started. */
    for (pass = 0; pass < 2; ++pass) {
        KeClearEvent(&g_bus.queried);
        IoInvalidateDeviceRelations(g_bus.rootNode, BusRelations);
        if (KeWaitForSingleObject(&g_bus.queried, Executive, KernelMode, FALSE, &patience) == STATUS_TIMEOUT)
            return STATUS_IO_TIMEOUT;
    }
    return STATUS_SUCCESS;
}
