#pragma once

#include <string>

// Drive letters that exist for the lifetime of the object. Each maps onto the volume of drive
// C:, so it opens and answers queries like a real volume. Fails the test when a letter is
// taken already or cannot be defined.
class ExtraDrives {
public:
    explicit ExtraDrives(const std::string& letters);
    ~ExtraDrives();
    ExtraDrives(const ExtraDrives&) = delete;
    ExtraDrives& operator=(const ExtraDrives&) = delete;

private:
    std::string target_;
    std::string defined_;
};

// The letters of the drives that exist now, in order.
std::string PresentDrives();
