#include "card_access.h"

namespace {

class SystemCard final : public CardAccess {
public:
    bool QueryStorageDescriptor(char, HANDLE device, STORAGE_DEVICE_DESCRIPTOR* descriptor) override
    {
        STORAGE_PROPERTY_QUERY query = {};
        query.PropertyId = StorageDeviceProperty;
        query.QueryType = PropertyStandardQuery;
        DWORD returned = 0;
        return DeviceIoControl(device, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query,
                               descriptor, descriptor->Size, &returned, nullptr) != FALSE;
    }

    MCIERROR SendMciCommand(MCIDEVICEID device, UINT message, DWORD_PTR flags,
                            DWORD_PTR parameters) override
    {
        return mciSendCommandA(device, message, flags, parameters);
    }
};

// Constant-initialized: a guarded local static would pull a thread library into the program.
SystemCard g_systemCard;

}  // namespace

CardAccess& SystemCardAccess()
{
    return g_systemCard;
}
