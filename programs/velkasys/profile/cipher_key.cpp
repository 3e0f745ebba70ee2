#include <cstdint>

namespace velka {

// The built-in key of enciphered archives for velkasys, used when no other key
// file is given. Generated once as the first 30 bytes of
// SHA-256("velka built-in archive key: velkasys") and fixed since.
extern const uint8_t kVelkaSysCipherKey[30];
const uint8_t kVelkaSysCipherKey[30] = {0x29, 0x5C, 0x96, 0x87, 0xA5, 0x39, 0x9A, 0x4E, 0xA3, 0xFE,
                                        0x3A, 0x1D, 0x27, 0x98, 0x32, 0xDC, 0xCA, 0x61, 0x95, 0xE4,
                                        0xBA, 0xE2, 0xF5, 0xC3, 0xCF, 0x7C, 0x8A, 0xDA, 0xEC, 0xB4};

}  // namespace velka
