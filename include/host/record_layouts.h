// The layout of every record the host and a plug-in share. Host and plug-in may be built by
// different compilers, so each size and field offset is part of the interface: a build whose
// compiler lays a record out otherwise cannot talk to a host and fails here, not at run time.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "host/host_objects.h"
#include "host/parameters.h"
#include "host/plugin_description.h"
#include "host/records.h"

namespace host_layout {

// Pointers take 8 bytes on the 64-bit ABIs (Linux, MinGW, MSVC, aarch64) and 4 on 32-bit ones; a
// double in a record is aligned to 8 everywhere but on 32-bit x86 System V, where it is 4.
struct DoubleProbe
{
    char before;
    double value;
};
inline constexpr size_t P = sizeof(void*);
inline constexpr size_t D = offsetof(DoubleProbe, value);
static_assert((P == 8 && D == 8) || (P == 4 && (D == 4 || D == 8)), "an ABI of 32 or 64 bits");

// `offset` rounded up to a multiple of `alignment`.
constexpr size_t alignedUp(size_t offset, size_t alignment)
{
    return (offset + alignment - 1) / alignment * alignment;
}

// The objects the host lends hold nothing but their virtual table pointer.
static_assert(sizeof(HostString) == P && sizeof(HostInputs) == P && sizeof(ParameterManager) == P);

static_assert(offsetof(InputBlock, channelCount) == 0 && offsetof(InputBlock, sampleCount) == 4 &&
              offsetof(InputBlock, startIndex) == 8 && offsetof(InputBlock, channelData) == 16 &&
              sizeof(InputBlock) == alignedUp(16 + P, D > P ? D : P));

static_assert(offsetof(OutputBlock, channelCount) == 0 && offsetof(OutputBlock, sampleCount) == 4 &&
              offsetof(OutputBlock, channels) == 8 && sizeof(OutputBlock) == alignedUp(8 + P, P));

static_assert(offsetof(CookPolicy, cookAlways) == 0 && offsetof(CookPolicy, cookWhenAsked) == 1 &&
              offsetof(CookPolicy, timeSlice) == 2 && offsetof(CookPolicy, matchInputIndex) == 4 &&
              sizeof(CookPolicy) == 8);

static_assert(offsetof(OutputShape, channelCount) == 0 && offsetof(OutputShape, sampleCount) == 4 &&
              offsetof(OutputShape, startIndex) == 8 &&
              offsetof(OutputShape, sampleRate) == alignedUp(12, D) &&
              sizeof(OutputShape) == alignedUp(12, D) + 8);

static_assert(offsetof(InfoTableSize, rowCount) == 0 && offsetof(InfoTableSize, columnCount) == 4 &&
              offsetof(InfoTableSize, byColumn) == 8 && sizeof(InfoTableSize) == 12);

static_assert(offsetof(PluginDescription, interfaceVersion) == 0 &&
              offsetof(PluginDescription, operatorType) == P &&
              offsetof(PluginDescription, operatorLabel) == 2 * P &&
              offsetof(PluginDescription, iconText) == 3 * P &&
              offsetof(PluginDescription, minimumInputs) == 4 * P &&
              offsetof(PluginDescription, maximumInputs) == 4 * P + 4 &&
              offsetof(PluginDescription, authorName) == 4 * P + 8 &&
              offsetof(PluginDescription, authorContact) == 5 * P + 8 &&
              sizeof(PluginDescription) == 6 * P + 8);

// Four doubles per array after the three texts; the eight flags sit between the two groups.
inline constexpr size_t NumericValues = alignedUp(3 * P, D);
static_assert(offsetof(NumericParameterSpec, name) == 0 &&
              offsetof(NumericParameterSpec, label) == P &&
              offsetof(NumericParameterSpec, page) == 2 * P &&
              offsetof(NumericParameterSpec, defaultValues) == NumericValues &&
              offsetof(NumericParameterSpec, minimumValues) == NumericValues + 32 &&
              offsetof(NumericParameterSpec, maximumValues) == NumericValues + 64 &&
              offsetof(NumericParameterSpec, clampMinimum) == NumericValues + 96 &&
              offsetof(NumericParameterSpec, clampMaximum) == NumericValues + 100 &&
              offsetof(NumericParameterSpec, sliderMinimum) == alignedUp(NumericValues + 104, D) &&
              offsetof(NumericParameterSpec, sliderMaximum) ==
                  alignedUp(NumericValues + 104, D) + 32 &&
              sizeof(NumericParameterSpec) == alignedUp(NumericValues + 104, D) + 64);

static_assert(offsetof(MenuParameterSpec, name) == 0 && offsetof(MenuParameterSpec, label) == P &&
              offsetof(MenuParameterSpec, page) == 2 * P &&
              offsetof(MenuParameterSpec, defaultItem) == 3 * P &&
              sizeof(MenuParameterSpec) == 4 * P);

// The 64-bit figures, written out: what a host on any 64-bit ABI has.
static_assert(P != 8 || (sizeof(InputBlock) == 24 && sizeof(OutputBlock) == 16 &&
                         sizeof(OutputShape) == 24 && sizeof(PluginDescription) == 56 &&
                         sizeof(NumericParameterSpec) == 192 && sizeof(MenuParameterSpec) == 32));

} // namespace host_layout
