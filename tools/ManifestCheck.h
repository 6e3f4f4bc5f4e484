// The checks of the program's application manifest: run on every linked
// (and stamped) program by the build, and by the tests on the built images.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "pe/ByteView.h"

namespace manifest {

// What is wrong with a manifest, one line each; empty when it is well-formed
// XML that asks for administrator rights in the trust section older systems
// accept, declares Windows Vista to 11 supported, and does not ask for
// version 6 of the common controls.
std::vector<std::string> Problems(std::string_view xml);

// Only the well-formedness of an XML document: the first fault, with its
// line, or an empty text.
std::string XmlFault(std::string_view xml);

// The bytes of the image's application manifest (type RT_MANIFEST, id 1, any
// language); nullopt when it has none. Malformed images raise EFormatError.
std::optional<std::string> ImageManifest(pe::ByteView file);

} // namespace manifest
