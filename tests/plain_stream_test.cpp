// The plain stream host on in-memory streams: typed lines in, the transcript out.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "host/host.h"
#include "host/screen.h"
#include "platform/plain_stream_host.h"

namespace lorvex::testing {
namespace {

using namespace std::string_view_literals;

// A host reading the given input and writing into memory.
class PlainStream {
 public:
  explicit PlainStream(const std::string& typed, const volatile std::sig_atomic_t* stop = nullptr)
      : typed_(typed) {
    input_ = typed_.empty() ? std::fopen("/dev/null", "rb")
                            : fmemopen(typed_.data(), typed_.size(), "rb");
    output_ = open_memstream(&buffer_, &size_);
    host = MakePlainStreamHost(input_, output_, stop);
  }
  ~PlainStream() {
    std::fclose(input_);
    std::fclose(output_);
    std::free(buffer_);
  }
  PlainStream(const PlainStream&) = delete;
  PlainStream& operator=(const PlainStream&) = delete;

  // What has reached the output so far (a memory stream shows it once flushed).
  std::string Written() const { return std::string(buffer_, size_); }
  std::string Flushed() {
    std::fflush(output_);
    return Written();
  }

  Host host;

 private:
  std::string typed_;
  std::FILE* input_;
  std::FILE* output_;
  char* buffer_ = nullptr;
  size_t size_ = 0;
};

TEST(PlainStreamTest, ReadsLinesUntilTheInputEnds) {
  PlainStream stream("first\nsecond\r\n\r\n\nlast without line end");
  EXPECT_TRUE(stream.host.lineMode);
  EXPECT_EQ(stream.host.readLine(), "first");
  EXPECT_EQ(stream.host.readLine(), "second");
  EXPECT_EQ(stream.host.readLine(), "");
  EXPECT_EQ(stream.host.readLine(), "");
  EXPECT_EQ(stream.host.readLine(), "last without line end");
  EXPECT_EQ(stream.host.readLine(), std::nullopt);
  EXPECT_EQ(stream.host.readLine(), std::nullopt);
  EXPECT_EQ(stream.host.readKey(true), kKeyEndOfInput);
  EXPECT_EQ(stream.host.readKey(false), kKeyEndOfInput);
}

TEST(PlainStreamTest, EmptyInputEndsAtOnce) {
  PlainStream stream("");
  EXPECT_EQ(stream.host.readLine(), std::nullopt);
}

TEST(PlainStreamTest, AStopRequestEndsTheInput) {
  volatile std::sig_atomic_t stop = 0;
  PlainStream stream("one\ntwo\n", &stop);
  EXPECT_EQ(stream.host.readLine(), "one");
  stop = 1;
  EXPECT_EQ(stream.host.readLine(), std::nullopt);
}

TEST(PlainStreamTest, AnOutputThatCannotBeWrittenEndsTheInput) {
  std::string typed = "one\ntwo\n";
  std::FILE* input = fmemopen(typed.data(), typed.size(), "rb");
  std::FILE* unwritable = std::fopen("/dev/null", "rb");
  Host host = MakePlainStreamHost(input, unwritable);
  EXPECT_EQ(host.readLine(), "one");
  host.transcript(TranscriptEvent::Text, "no one reads this");
  EXPECT_EQ(host.readLine(), std::nullopt);
  std::fclose(input);
  std::fclose(unwritable);
}

TEST(PlainStreamTest, TypedUtf8BecomesCodePageBytes) {
  PlainStream stream("\xC3\xA9\r\n");
  EXPECT_EQ(stream.host.readLine(), "\x82");
}

TEST(PlainStreamTest, TranscriptIsGlyphsAndLineEnds) {
  PlainStream stream("answer\n");
  Host& host = stream.host;
  host.transcript(TranscriptEvent::Text, "A\x01\x1B[2J\x07\x82\x00\xFF"sv);
  host.transcript(TranscriptEvent::LineEnd, {});
  host.transcript(TranscriptEvent::StatusLine, "Title    | 0/10");
  host.transcript(TranscriptEvent::Text, "Name> ");
  // A status line that comes while a line is open starts on a line of its own.
  host.transcript(TranscriptEvent::StatusLine, "Other");
  host.present(Screen{});
  host.bell();
  // Everything shown so far is out before the program waits for the next line.
  EXPECT_EQ(host.readLine(), "answer");
  EXPECT_EQ(stream.Written(),
            "A\u263A\u2190[2J\u2022\u00E9 \u00A0\n"
            "Title    | 0/10\n"
            "Name> \n"
            "Other\n");
}

TEST(PlainStreamTest, EchoFromAPipeAndALineEndAtTheEndOfTheInput) {
  // Input from a pipe or a file was seen by nobody: its echo is written after the prompt.
  PlainStream stream("look\n");
  Host& host = stream.host;
  host.transcript(TranscriptEvent::Text, "Name> ");
  EXPECT_EQ(host.readLine(), "look");
  host.transcript(TranscriptEvent::Echo, "look");
  host.transcript(TranscriptEvent::LineEnd, {});
  host.transcript(TranscriptEvent::Text, "Name> ");
  EXPECT_EQ(host.readLine(), std::nullopt);
  // The last prompt gets its line end when the input ends, and only one.
  EXPECT_EQ(host.readLine(), std::nullopt);
  EXPECT_EQ(stream.Flushed(), "Name> look\nName> \n");
}

}  // namespace
}  // namespace lorvex::testing
