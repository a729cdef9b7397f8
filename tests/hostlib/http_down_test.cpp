// Down against a local server: the charset rules (UTF-8, GBK, Big5, unknown), gzip bodies,
// saving, error statuses and failed transfers, urlencoded and multipart POSTs.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "hostlib/http/down.h"
#include "hostlib/http/http_get.h"
#include "tests/hostlib/local_http_server.h"
#include "tests/util/gzip_bomb.h"
#include "util/charset.h"

namespace kolvane {
namespace {

using testing::LocalHttpServer;

// [data] as one gzip member (zlib's own writer, so the reader is checked against another).
std::string Gzip(const std::string& data) {
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, data.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

const std::u16string kUtf8Page =
    u"<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
    u"</head><body>中文页面</body></html>";
const std::u16string kGbkPage =
    u"<html><head><META content=\"text/html; charset=gb2312\"></head><body>汉字</body></html>";
const std::u16string kPlainPage = u"<html><body>没有声明</body></html>";
const std::u16string kQuotedPage =
    u"<html><head><meta charset=\"utf-8\"></head><body>引号</body></html>";
const std::u16string kBig5Text = u"中文資料與軟體";
const std::string kBinary("\x00\x01\xFE\xFFzz", 6);

class DownTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetAnsiCodePage(kCodePageGbk);
        char pattern[] = "/tmp/kolvane-down-XXXXXX";
        folder_ = mkdtemp(pattern);
        auto serve = [this](const std::string& path, std::string bytes, std::string type) {
            server_.Handle("GET", path,
                           [bytes, type](const httplib::Request&, httplib::Response& response) {
                               response.set_content(bytes, type.c_str());
                           });
        };
        const std::string utf8 = TextToUtf8(kUtf8Page);
        serve("/utf8meta", utf8, "text/html");
        serve("/utf8servedgbk", utf8, "text/html; charset=gbk");
        serve("/utf8header", TextToUtf8(kPlainPage), "text/html; charset=UTF-8");
        serve("/gbk", EncodeText(kGbkPage, kCodePageGbk), "text/html");
        serve("/plaingbk", EncodeText(kPlainPage, kCodePageGbk), "text/html");
        serve("/quoted", TextToUtf8(kQuotedPage), "text/html");
        serve("/big5", EncodeText(kBig5Text, kCodePageBig5), "text/html; charset=big5");
        serve("/bom", "\xEF\xBB\xBF" + TextToUtf8(u"带标记"), "text/plain; charset=utf-8");
        server_.Handle("GET", "/gzip", [](const httplib::Request&, httplib::Response& response) {
            response.set_header("Content-Encoding", "gzip");
            response.set_content(Gzip(kBinary), "application/x-test");
        });
        server_.Handle("GET", "/badgzip", [](const httplib::Request&, httplib::Response& response) {
            response.set_header("Content-Encoding", "GZIP");
            response.set_content("plainly not gzip", "application/x-test");
        });
        server_.Handle("GET", "/missing", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content("nope", "application/x-test");
        });
        server_.HandleStall("/stall", "");
        auto echo = [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(request.body, "application/x-test");
        };
        server_.Handle("POST", "/form", echo);
        server_.Handle("GET", "/form", echo);
        server_.Start();
    }
    void TearDown() override {
        client_.reset();  // its kept-alive connection would hold the server's worker
        server_.Stop();
        std::filesystem::remove_all(folder_);
    }

    std::u16string Fetch(std::u16string path, std::u16string charSet = u"CHECK",
                         std::u16string method = u"GET", std::u16string postPra = u"",
                         std::u16string saveFile = u"") {
        DownRequest request{server_.Url16(TextToUtf8(path)), std::move(charSet), std::move(method),
                            std::move(postPra), std::move(saveFile)};
        return Down(*client_, request,
                    [this](std::u16string_view line) { log_.push_back(TextToUtf8(line)); });
    }

    LocalHttpServer server_;
    std::unique_ptr<THttpGet> client_ = std::make_unique<THttpGet>();
    std::vector<std::string> log_;
    std::string folder_;
};

TEST_F(DownTest, ThePageCharsetFollowsTheHeadTheResponseAndTheArgument) {
    struct Case {
        const char16_t* path;
        const char16_t* charSet;
        std::u16string expected;
    };
    const std::string utf8 = TextToUtf8(kUtf8Page);
    const Case cases[] = {
        // Declared in the head: UTF-8.
        {u"/utf8meta", u"CHECK", kUtf8Page},
        {u"/utf8meta", u"", kUtf8Page},
        // The response says gbk: GB wins over the head's utf-8, so the ANSI code page decodes.
        {u"/utf8servedgbk", u"check", AnsiToText(utf8)},
        // Only the response declares UTF-8.
        {u"/utf8header", u"CHECK", kPlainPage},
        // GB declared, or nothing declared: the ANSI code page.
        {u"/gbk", u"CHECK", kGbkPage},
        {u"/plaingbk", u"CHECK", kPlainPage},
        // A quoted declaration is not recognised in the head.
        {u"/quoted", u"CHECK", AnsiToText(TextToUtf8(kQuotedPage))},
        // "UTF-8" decodes as UTF-8 whatever the page says; a byte-order mark is skipped.
        {u"/gbk", u"utf-8", DecodeBytes(EncodeText(kGbkPage, kCodePageGbk), kCodePageUtf8)},
        {u"/bom", u"UTF-8", u"带标记"},
        // Big5 pages come back in simplified characters.
        {u"/big5", u"BIG5", u"中文资料与软体"},
        // Any other charset: no text.
        {u"/utf8meta", u"xyz", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Fetch(c.path, c.charSet), c.expected)
            << TextToUtf8(c.path) << " " << TextToUtf8(c.charSet);
    }
    EXPECT_TRUE(log_.empty());
}

TEST(PageCharset, GbDeclarationsWinAndOnlyTheHeadCounts) {
    EXPECT_TRUE(PageCharsetIsUtf8(u"<meta charset=utf-8>", u""));
    EXPECT_TRUE(PageCharsetIsUtf8(u"<META CONTENT='text/html; CHARSET = UTF-8'>", u""));
    EXPECT_TRUE(PageCharsetIsUtf8(u"", u"UTF-8"));
    EXPECT_FALSE(PageCharsetIsUtf8(u"<meta charset=utf-8><meta charset=gbk>", u""));
    EXPECT_FALSE(PageCharsetIsUtf8(u"<meta charset=utf-8>", u"GB2312"));
    EXPECT_FALSE(PageCharsetIsUtf8(u"<meta charset=\"utf-8\">", u""));
    // After "</head>", or past the first 500 characters without one, nothing counts.
    EXPECT_FALSE(PageCharsetIsUtf8(u"<head></head><meta charset=utf-8>", u""));
    EXPECT_FALSE(PageCharsetIsUtf8(std::u16string(500, u'x') + u"charset=utf-8", u""));
    EXPECT_TRUE(PageCharsetIsUtf8(std::u16string(480, u'x') + u"charset=utf-8", u""));
}

TEST_F(DownTest, GzipBodiesAreUnpackedForTheTextAndTheSavedFile) {
    // The client itself leaves them packed.
    ResponseBody raw;
    ASSERT_TRUE(client_->Get(server_.Url16("/gzip"), raw).completed);
    ASSERT_EQ(raw.View().substr(0, 2), "\x1F\x8B");

    const std::u16string saved = Utf8ToText(folder_) + u"/a\\b//c.bin";
    EXPECT_EQ(Fetch(u"/gzip", u"xyz", u"GET", u"", saved), u"");
    EXPECT_EQ(ReadFile(folder_ + "/a/b/c.bin"), kBinary);
    EXPECT_EQ(Fetch(u"/gzip", u"UTF-8"), DecodeBytes(kBinary, kCodePageUtf8));

    // Text pages the server chose to compress come back as text.
    EXPECT_EQ(Fetch(u"/utf8meta"), kUtf8Page);
    EXPECT_EQ(client_->ResponseHeader("Content-Encoding"), u"gzip");

    // Marked gzip but not: the raw bytes.
    EXPECT_EQ(Fetch(u"/badgzip", u"", u"GET", u"", Utf8ToText(folder_) + u"/bad.txt"),
              u"plainly not gzip");
    EXPECT_EQ(ReadFile(folder_ + "/bad.txt"), "plainly not gzip");
}

TEST_F(DownTest, FailuresGiveTheStatusAsTextAndSaveNothing) {
    EXPECT_EQ(Fetch(u"/missing", u"CHECK", u"GET", u"", Utf8ToText(folder_) + u"/m.txt"), u"404");
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/m.txt"));
    EXPECT_TRUE(log_.empty());  // a status is an answer, not a failure

    // HEAD: "" on success.
    EXPECT_EQ(Fetch(u"/utf8meta", u"CHECK", u"head"), u"");
    EXPECT_EQ(server_.Last().method, "HEAD");

    // A save that cannot happen is absorbed: the text still comes back.
    std::ofstream(folder_ + "/file") << "x";
    EXPECT_EQ(Fetch(u"/utf8meta", u"CHECK", u"GET", u"", Utf8ToText(folder_) + u"/file/sub/x"),
              kUtf8Page);

    // No connection: "0", no log line, and the client says why.
    const std::u16string refusedUrl = server_.Url16("/utf8meta");
    client_ = std::make_unique<THttpGet>();  // lets the server's kept-alive worker go
    server_.Stop();
    DownRequest request;
    request.url = refusedUrl;
    EXPECT_EQ(Down(*client_, request,
                   [this](std::u16string_view line) { log_.push_back(TextToUtf8(line)); }),
              u"0");
    EXPECT_TRUE(log_.empty());
    EXPECT_EQ(client_->LastError().rfind("Failed to connect", 0), 0u) << client_->LastError();
}

TEST_F(DownTest, AStalledServerEndsTheDownloadWithZeroAndNoLogLine) {
    client_->SetStallSeconds(1);
    EXPECT_EQ(Fetch(u"/stall"), u"0");
    EXPECT_TRUE(log_.empty());
    EXPECT_EQ(client_->LastError(), "Operation timed out: nothing received for 1 seconds");
    // The next answer clears the reason.
    EXPECT_EQ(Fetch(u"/missing"), u"404");
    EXPECT_EQ(client_->LastError(), "");
}

TEST_F(DownTest, AGzipBodyThatUnpacksPastTheLimitFallsBackToItsRawBytes) {
    const std::string bomb = testing::GzipBomb(64);  // 64 MiB of zeros from some 70 KB
    server_.Handle("GET", "/bomb", [bomb](const httplib::Request&, httplib::Response& response) {
        response.set_header("Content-Encoding", "gzip");
        response.set_content(bomb, "application/x-test");
    });
    client_->SetMaxBodyBytes(8 << 20);
    EXPECT_EQ(Fetch(u"/bomb", u"xyz", u"GET", u"", Utf8ToText(folder_) + u"/bomb.bin"), u"");
    EXPECT_EQ(ReadFile(folder_ + "/bomb.bin"), bomb);
    // Within the limit it unpacks.
    client_->SetMaxBodyBytes(65 << 20);
    EXPECT_EQ(Fetch(u"/bomb", u"xyz", u"GET", u"", Utf8ToText(folder_) + u"/bomb.bin"), u"");
    EXPECT_EQ(std::filesystem::file_size(folder_ + "/bomb.bin"), std::uintmax_t{64} << 20);
}

TEST_F(DownTest, UrlencodedPostsKeepOrRebuildTheBodyAndRestoreTheContentType) {
    client_->Request().contentType = u"text/x-mine";
    EXPECT_EQ(Fetch(u"/form", u"CHECK", u"post", u"a=1&b"), u"a=1&b");
    EXPECT_EQ(server_.Last().Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(Fetch(u"/form", u"UTF-8", u"POST", u"a=1&b"), u"a=1&");
    EXPECT_EQ(Fetch(u"/form", u"UTF-8", u"POST", u"x&a=1&&b=2=3"), u"a=1&b=2=3&");
    EXPECT_EQ(RebuildFormBody(u"nothing"), u"");
    // The body goes out in the ANSI code page.
    Fetch(u"/form", u"xyz", u"POST", u"q=中文&r=ğ");
    EXPECT_EQ(server_.Last().body, "q=\xD6\xD0\xCE\xC4&r=?");
    // GET sends the urlencoded type; the script's own type is back for HEAD.
    Fetch(u"/form");
    EXPECT_EQ(server_.Last().Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(client_->Request().contentType, u"text/x-mine");
    Fetch(u"/form", u"", u"HEAD");
    EXPECT_EQ(server_.Last().Header("Content-Type"), "text/x-mine");
}

TEST_F(DownTest, MultipartPostsSendFieldsAndExistingFiles) {
    const std::string picture = folder_ + "/pic.png";
    const std::string pixels("\x89PNG\r\n\x1A\n\x00\xFF", 10);
    std::ofstream(picture, std::ios::binary) << pixels;
    server_.Handle("POST", "/upload", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("stored", "application/x-test");
    });

    EXPECT_EQ(Fetch(u"/upload", u"CHECK", u"POST",
                    u"name=x&skipped&pic=file:" + Utf8ToText(picture) + u"&名=值&doc=FILE:" +
                        Utf8ToText(picture)),
              u"stored");
    const testing::ReceivedRequest sent = server_.Last();
    EXPECT_EQ(sent.Header("Content-Type")
                  .rfind("multipart/form-data; boundary=" + std::string(27, '-'), 0),
              0u);
    ASSERT_EQ(sent.files.size(), 4u);
    EXPECT_EQ(sent.files.find("doc")->second.content, pixels);
    EXPECT_EQ(sent.files.find("name")->second.content, "x");
    const httplib::MultipartFormData& file = sent.files.find("pic")->second;
    EXPECT_EQ(file.filename, picture);
    EXPECT_EQ(file.content_type, "image/png");
    EXPECT_EQ(file.content, pixels);
    EXPECT_EQ(sent.files.find("\xC3\xFB")->second.content, "\xD6\xB5");  // GBK
    EXPECT_TRUE(log_.empty());
    EXPECT_EQ(client_->Request().contentType, u"application/x-www-form-urlencoded");

    // A missing file is logged and left out; the fields still go.
    EXPECT_EQ(Fetch(u"/upload", u"CHECK", u"POST", u"pic=file:/no/such/p.jpg&name=y"), u"stored");
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0], "无法POST，文件/no/such/p.jpg不存在");
    ASSERT_EQ(server_.Last().files.size(), 1u);
    EXPECT_EQ(server_.Last().files.find("name")->second.content, "y");
}

}  // namespace
}  // namespace kolvane
