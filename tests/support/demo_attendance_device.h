#pragma once

// The attendance device of the demo staff account, known to both the demo service and the
// program that seeds the demo data folder. A demo value only: it never goes into the app.
namespace demo {

inline constexpr long kStaffUserId = 11;
inline constexpr long kStaffCafeId = 1;
inline constexpr long kDeviceId = 7001;
inline constexpr const char* kDeviceName = "Demo laptop";
inline constexpr const char* kDeviceSecret =
    "b9f512e1a4c5cebb043eb4fb85682350479a29fc1b87cdbe8725ef724cbbee4e";

} // namespace demo
