#pragma once
// Helpers of the string commands that other code and tests use.
#include <string>
#include <string_view>

namespace velka {

// Formats `format` as printf would with one string argument `arg`: the first
// "%s" (with its flags "-", width and precision) takes `arg`, further ones
// give nothing, "%%" is "%", and any other "%" sequence is copied unchanged.
std::string FormatWithString(std::string_view format, std::string_view arg);

}  // namespace velka
