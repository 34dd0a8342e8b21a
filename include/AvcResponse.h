// AV/C response codes (byte 0 of an answer frame) and the command types of byte 0 of a command.
#pragma once

#include <cstdint>

constexpr uint8_t AVC_CTYPE_CONTROL = 0x00;
constexpr uint8_t AVC_CTYPE_STATUS = 0x01;

constexpr uint8_t AVC_RESPONSE_NOT_IMPLEMENTED = 0x08;
constexpr uint8_t AVC_RESPONSE_ACCEPTED = 0x09;
constexpr uint8_t AVC_RESPONSE_REJECTED = 0x0A;
constexpr uint8_t AVC_RESPONSE_IN_TRANSITION = 0x0B;
constexpr uint8_t AVC_RESPONSE_STABLE = 0x0C;
constexpr uint8_t AVC_RESPONSE_CHANGED = 0x0D;
constexpr uint8_t AVC_RESPONSE_INTERIM = 0x0F;
