// What the links switch on the output: the keyer type the keyer-type server reports and sets, and
// the black output the GPI contact asks for. The output device implements it, so the links never
// reach into the device itself.
#pragma once

#include <cstdint>

class ILinkedOutput {
public:
    enum KeyerKind : std::uint8_t { KeyerOff = 0, KeyerInternal = 1, KeyerExternal = 2 };

    virtual ~ILinkedOutput() = default;
    virtual std::uint8_t KeyerType() const = 0;
    virtual void SetKeyerMode(std::uint8_t Kind) = 0;
    virtual void SetOutputBlack(bool On) = 0;
};
