// SHA-256 (FIPS 180-4), for identities derived from an image's bytes.
#pragma once
#include <array>
#include <cstdint>
#include "ByteView.h"

namespace pe {

class Sha256 {
public:
    Sha256();
    void Update(const uint8_t* data, size_t size);
    std::array<uint8_t, 32> Final();

private:
    void Block(const uint8_t* p);
    uint32_t state_[8];
    uint8_t buffer_[64];
    size_t buffered_ = 0;
    uint64_t length_ = 0;
};

} // namespace pe
