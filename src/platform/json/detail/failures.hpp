#pragma once
// The reading steps and failure texts that several forms share, kept out of the templates.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/json/node.hpp"

namespace tolvi::json::detail {

// "missing field `key`", past the closing brace of `object`.
bool missing_field(Node object, std::string_view key);
// "duplicate field `key`", past the key.
bool duplicate_field(Node key);
// "invalid type: unit variant, expected newtype variant", past the bare variant name.
bool unit_variant_for_newtype(Node name);
// "struct Name": how records name themselves in type errors.
std::string struct_expectation(std::string_view name);

bool read_bool(Node n, bool& out);
bool read_signed(Node n, std::int64_t min, std::int64_t max, std::string_view name, std::int64_t& out);
bool read_unsigned(Node n, std::uint64_t max, std::string_view name, std::uint64_t& out);
bool read_double(Node n, double& out);
bool read_string(Node n, std::string& out);

// An externally tagged value: a bare variant name, or an object with exactly one key naming the
// variant, whose value is the payload.
struct ExternalTag {
  std::size_t index = 0;
  std::optional<Node> payload;
};
bool read_external_tag(Node n, std::span<const std::string_view> names, ExternalTag& out);
// The payload of a variant without data: null only.
bool read_unit_payload(Node payload);

// The variant named by the `tag` member of an object (which may stand anywhere among its keys).
bool read_internal_tag(Node n, std::string_view type_name, std::string_view tag,
                       std::span<const std::string_view> names, std::size_t& index);
// A failure inside an internally tagged object points past its closing brace, wherever it arose.
void move_failure_to_end(Node object);

}  // namespace tolvi::json::detail
