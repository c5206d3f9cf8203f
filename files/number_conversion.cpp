// Plain digits to a double: std::from_chars where the library has it for doubles, strtod elsewhere.
#include "files/number_conversion.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace lorvex {

bool PlainDigitsToDoubleByStrtod(const std::string& plain, NumberBase base, double& value) {
  const std::string text = base == NumberBase::Hexadecimal ? "0x" + plain : plain;
  errno = 0;
  const double converted = std::strtod(text.c_str(), nullptr);
  // strtod also reports ERANGE for a subnormal result, which from_chars takes as it is: only an
  // infinite result or a zero from non-zero digits is out of range.
  if (std::isinf(converted) || (errno == ERANGE && converted == 0)) return false;
  value = converted;
  return true;
}

bool PlainDigitsToDouble(const std::string& plain, NumberBase base, double& value) {
#if defined(__cpp_lib_to_chars)
  const auto format =
      base == NumberBase::Hexadecimal ? std::chars_format::hex : std::chars_format::general;
  const auto [end, error] =
      std::from_chars(plain.data(), plain.data() + plain.size(), value, format);
  (void)end;
  return error != std::errc::result_out_of_range;
#else
  return PlainDigitsToDoubleByStrtod(plain, base, value);
#endif
}

}  // namespace lorvex
