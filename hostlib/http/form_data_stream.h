// TFormDataStream: a multipart/form-data request body, built part by part in memory.
#pragma once

#include <string>
#include <string_view>

#include "util/stream.h"

namespace kolvane {

// The part delimiter: 27 hyphens and the local time as "mmddyyhhnnsszzz" (42 characters).
// Two streams made within the same millisecond share one.
std::string MakeBoundary();

// The body of a multipart POST. Every header (and a form field's value) is written in the
// ANSI code page; file contents are copied unchanged. Fill it with AddFormField and AddFile,
// then call PrepareStreamForDispatch once and send Bytes().
class TFormDataStream : public MemoryStream {
  public:
    TFormDataStream();

    const std::string& Boundary() const { return boundary_; }
    // "multipart/form-data; boundary=" and the boundary: the request's Content-Type.
    const std::string& RequestContentType() const { return requestContentType_; }

    // Appends a form-field part holding [fieldValue].
    void AddFormField(std::u16string_view fieldName, std::u16string_view fieldValue);
    // Appends a file part holding all of [fileData] from its start. The part's type comes from
    // [fileName]'s extension; [contentType] is not used.
    void AddFile(std::u16string_view fieldName, std::u16string_view fileName,
                 std::u16string_view contentType, Stream& fileData);
    // Opens the file [fileName] for reading (writers shut out meanwhile) and appends it as
    // above. Raises the file-open error when it cannot be opened.
    void AddFile(std::u16string_view fieldName, std::u16string_view fileName,
                 std::u16string_view contentType);
    // Appends the closing delimiter and rewinds: the body is complete.
    void PrepareStreamForDispatch();

  private:
    void WriteText(std::string_view bytes) {
        WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    }
    // The delimiter line before a part: without the leading CRLF only for a form field that
    // opens the body.
    void WriteDelimiter(bool firstFormField);

    std::string boundary_;
    std::string requestContentType_;
    bool initial_ = true;
};

}  // namespace kolvane
