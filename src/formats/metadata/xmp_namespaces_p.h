#pragma once

// Namespace URIs and the well-known prefix table shared by the XMP model,
// reader and writer.

#include <string_view>

namespace velmor::metadata::detail {

inline constexpr std::string_view kRdfNamespace = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
inline constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
inline constexpr std::string_view kXmpMetaNamespace = "adobe:ns:meta/";

// The namespace of a well-known prefix (first row that has it), or an empty view.
[[nodiscard]] std::string_view well_known_xmp_namespace(std::string_view prefix) noexcept;

}  // namespace velmor::metadata::detail
