// The MIME table: the content type a multipart file part is sent with, chosen by the file
// name's extension.
#pragma once

#include <string>
#include <string_view>

namespace kolvane {

// The content type for [fileName] by its extension (compared ignoring ASCII case): a built-in
// table of the common types, extended by /etc/mime.types when that file exists (read once);
// "application/octet-stream" for a name without a known extension.
std::string MimeTypeForFile(std::string_view fileName);

}  // namespace kolvane
