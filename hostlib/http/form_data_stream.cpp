// TFormDataStream and MakeBoundary.
#include "hostlib/http/form_data_stream.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "hostlib/http/mime_table.h"
#include "util/charset.h"

namespace kolvane {

std::string MakeBoundary() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The remainder keeps only the part below one second. It comes from the same clock reading as
    // the seconds, so the two always belong together.
    const int milliseconds = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    // tm_mon counts from 0 and tm_year from 1900, hence the + 1 and the % 100: 5 March 2024,
    // 14:07:09.042 gives "030524140709042".
    std::snprintf(stamp, sizeof stamp, "%02d%02d%02d%02d%02d%02d%03d", local.tm_mon + 1,
                  local.tm_mday, local.tm_year % 100, local.tm_hour, local.tm_min, local.tm_sec,
                  milliseconds);
    return std::string(27, '-') + stamp;
}

// The boundary is made once per stream, and boundary_ must stay declared before
// requestContentType_, whose initializer reads it.
TFormDataStream::TFormDataStream()
    : boundary_(MakeBoundary()),
      requestContentType_("multipart/form-data; boundary=" + boundary_) {}

void TFormDataStream::WriteDelimiter(bool firstFormField) {
    // Parts are written without a line end of their own, so this CRLF ends the previous part's
    // content and belongs to the delimiter.
    if (!firstFormField) WriteText("\r\n");
    WriteText("--");
    WriteText(boundary_);
    WriteText("\r\n");
}

void TFormDataStream::AddFormField(std::u16string_view fieldName, std::u16string_view fieldValue) {
    WriteDelimiter(initial_);
    std::u16string part = u"Content-Disposition: form-data; name=\"";
    part += fieldName;
    part += u"\"\r\n\r\n";
    part += fieldValue;
    WriteText(TextToAnsi(part));
    initial_ = false;
}

void TFormDataStream::AddFile(std::u16string_view fieldName, std::u16string_view fileName,
                              std::u16string_view, Stream& fileData) {
    WriteDelimiter(false);
    std::u16string header = u"Content-Disposition: form-data; name=\"";
    header += fieldName;
    header += u"\"; filename=\"";
    header += fileName;
    header += u"\"\r\nContent-Type: ";
    // The lookup works in UTF-8, so the name is converted for it and the type converted back to
    // join the UTF-16 header.
    header += Utf8ToText(MimeTypeForFile(TextToUtf8(fileName)));
    header += u"\r\n\r\n";
    WriteText(TextToAnsi(header));
    CopyFrom(fileData, 0);  // 0: the whole stream from its start
    initial_ = false;
}

void TFormDataStream::AddFile(std::u16string_view fieldName, std::u16string_view fileName,
                              std::u16string_view contentType) {
    // Opening comes before any write, so a failed open leaves the body as it was.
    FileStream file(TextToUtf8(fileName), FileStream::kOpenRead | FileStream::kShareDenyWrite);
    AddFile(fieldName, fileName, contentType, file);
}

void TFormDataStream::PrepareStreamForDispatch() {
    WriteText("\r\n--");
    WriteText(boundary_);
    // The trailing "--" tells the closing delimiter from one that opens a part.
    WriteText("--\r\n");
    SetPosition(0);
    initial_ = true;
}

}  // namespace kolvane
