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

// Four doubles per array after the three texts of a numeric parameter; its eight flags sit
// between the two groups of arrays.
inline constexpr size_t NumericValues = alignedUp(3 * P, D);
inline constexpr size_t NumericSliders = alignedUp(NumericValues + 104, D);

// Every record the host and a plug-in share, each with its size and then each field with its
// offset, in the order of its declaration: the one list that the checks below and a host that
// prints the layouts it sees both read. RECORD(type, size) and FIELD(type, field, offset) are
// the caller's. The objects the host lends hold nothing but their virtual table pointer.
#define HOST_RECORD_LAYOUTS(RECORD, FIELD)                                                         \
    RECORD(HostString, P)                                                                          \
    RECORD(HostInputs, P)                                                                          \
    RECORD(ParameterManager, P)                                                                    \
    RECORD(InputBlock, alignedUp(16 + P, D > P ? D : P))                                           \
    FIELD(InputBlock, channelCount, 0)                                                             \
    FIELD(InputBlock, sampleCount, 4)                                                              \
    FIELD(InputBlock, startIndex, 8)                                                               \
    FIELD(InputBlock, channelData, 16)                                                             \
    RECORD(OutputBlock, alignedUp(8 + P, P))                                                       \
    FIELD(OutputBlock, channelCount, 0)                                                            \
    FIELD(OutputBlock, sampleCount, 4)                                                             \
    FIELD(OutputBlock, channels, 8)                                                                \
    RECORD(CookPolicy, 8)                                                                          \
    FIELD(CookPolicy, cookAlways, 0)                                                               \
    FIELD(CookPolicy, cookWhenAsked, 1)                                                            \
    FIELD(CookPolicy, timeSlice, 2)                                                                \
    FIELD(CookPolicy, matchInputIndex, 4)                                                          \
    RECORD(OutputShape, alignedUp(12, D) + 8)                                                      \
    FIELD(OutputShape, channelCount, 0)                                                            \
    FIELD(OutputShape, sampleCount, 4)                                                             \
    FIELD(OutputShape, startIndex, 8)                                                              \
    FIELD(OutputShape, sampleRate, alignedUp(12, D))                                               \
    RECORD(InfoTableSize, 12)                                                                      \
    FIELD(InfoTableSize, rowCount, 0)                                                              \
    FIELD(InfoTableSize, columnCount, 4)                                                           \
    FIELD(InfoTableSize, byColumn, 8)                                                              \
    RECORD(PluginDescription, 6 * P + 8)                                                           \
    FIELD(PluginDescription, interfaceVersion, 0)                                                  \
    FIELD(PluginDescription, operatorType, P)                                                      \
    FIELD(PluginDescription, operatorLabel, 2 * P)                                                 \
    FIELD(PluginDescription, iconText, 3 * P)                                                      \
    FIELD(PluginDescription, minimumInputs, 4 * P)                                                 \
    FIELD(PluginDescription, maximumInputs, 4 * P + 4)                                             \
    FIELD(PluginDescription, authorName, 4 * P + 8)                                                \
    FIELD(PluginDescription, authorContact, 5 * P + 8)                                             \
    RECORD(NumericParameterSpec, NumericSliders + 64)                                              \
    FIELD(NumericParameterSpec, name, 0)                                                           \
    FIELD(NumericParameterSpec, label, P)                                                          \
    FIELD(NumericParameterSpec, page, 2 * P)                                                       \
    FIELD(NumericParameterSpec, defaultValues, NumericValues)                                      \
    FIELD(NumericParameterSpec, minimumValues, NumericValues + 32)                                 \
    FIELD(NumericParameterSpec, maximumValues, NumericValues + 64)                                 \
    FIELD(NumericParameterSpec, clampMinimum, NumericValues + 96)                                  \
    FIELD(NumericParameterSpec, clampMaximum, NumericValues + 100)                                 \
    FIELD(NumericParameterSpec, sliderMinimum, NumericSliders)                                     \
    FIELD(NumericParameterSpec, sliderMaximum, NumericSliders + 32)                                \
    RECORD(MenuParameterSpec, 4 * P)                                                               \
    FIELD(MenuParameterSpec, name, 0)                                                              \
    FIELD(MenuParameterSpec, label, P)                                                             \
    FIELD(MenuParameterSpec, page, 2 * P)                                                          \
    FIELD(MenuParameterSpec, defaultItem, 3 * P)

#define HOST_LAYOUT_CHECK_RECORD(type, size) static_assert(sizeof(type) == (size), #type);
#define HOST_LAYOUT_CHECK_FIELD(type, field, offset)                                               \
    static_assert(offsetof(type, field) == (offset), #type "::" #field);
HOST_RECORD_LAYOUTS(HOST_LAYOUT_CHECK_RECORD, HOST_LAYOUT_CHECK_FIELD)
#undef HOST_LAYOUT_CHECK_RECORD
#undef HOST_LAYOUT_CHECK_FIELD

// The 64-bit figures, written out: what a host on any 64-bit ABI has.
static_assert(P != 8 || (sizeof(InputBlock) == 24 && sizeof(OutputBlock) == 16 &&
                         sizeof(OutputShape) == 24 && sizeof(PluginDescription) == 56 &&
                         sizeof(NumericParameterSpec) == 192 && sizeof(MenuParameterSpec) == 32));

} // namespace host_layout
