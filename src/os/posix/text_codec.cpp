/*
 * Converts text between UTF-8 and code page 936 through iconv. ConvertText picks the calling
 * thread's converter for the direction, answers Unavailable when its descriptor could not be
 * opened, and otherwise lets Convert append to the output while it moves the caller's view
 * forward. After a stop the view begins at the input that was not taken.
 */
#include "os/text_codec.h"

#include <iconv.h>

#include <cerrno>

namespace ferrodot {
namespace {

// One converter per thread and direction: an iconv descriptor is not safe to share.
class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(::iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) ::iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // (iconv_t)-1 is how iconv_open reports failure.
    bool ok() const {
        return cd_ != reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)
    }

    // Needs ok(). The descriptor is kept between calls, so its state is reset first; otherwise a
    // text that stopped midway could affect the next one.
    bool Convert(std::string_view& in, std::string& out) {
        ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        while (!in.empty()) {
            char buffer[4096];
            char* src = const_cast<char*>(in.data());
            std::size_t srcLeft = in.size();
            char* dst = buffer;
            std::size_t dstLeft = sizeof buffer;
            const std::size_t rc = ::iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
            in.remove_prefix(in.size() - srcLeft);
            // E2BIG only says that the buffer is full: its bytes are already appended and the view
            // moved, so the next round goes on from there.
            if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) return false;
        }
        return true;
    }

  private:
    iconv_t cd_;
};

Converter& ConverterFor(TextCodec codec) {
    thread_local Converter toGbk("CP936", "UTF-8");
    thread_local Converter fromGbk("UTF-8", "CP936");
    return codec == TextCodec::Utf8ToGbk ? toGbk : fromGbk;
}

}  // namespace

Conversion ConvertText(TextCodec codec, std::string_view& in, std::string& out) {
    Converter& converter = ConverterFor(codec);
    if (!converter.ok()) return Conversion::Unavailable;
    return converter.Convert(in, out) ? Conversion::Complete : Conversion::Stopped;
}

}  // namespace ferrodot
