#include "jpegdecode.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <QByteArray>

#include <jpeglib.h>

namespace {

// Largest picture decoded, in pixels: far above any picture this program
// carries, small enough that a forged header cannot make us allocate
// gigabytes (2^26 pixels are 192 MiB as RGB).
constexpr unsigned long long MaxPixels = 1ull << 26;

// libjpeg's error record extended by the jump target. error_exit jumps back
// into DecodeJpegRows instead of calling exit().
struct TJpegErrorManager {
    jpeg_error_mgr Pub;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
};

// The decoder's records. They live outside the function that calls setjmp,
// so their contents stay defined after the longjmp.
struct TJpegState {
    jpeg_decompress_struct Info;
    TJpegErrorManager Manager;
};

// Where the decoded rows go; filled by the caller's allocation callback.
struct TRowTarget {
    unsigned char *Pixels = nullptr;
    size_t Stride = 0;
};

using TAllocateRows = bool (*)(void *Context, unsigned Width, unsigned Height, TRowTarget &Target);

void JpegErrorExit(j_common_ptr Info)
{
    auto *Manager = reinterpret_cast<TJpegErrorManager *>(Info->err);
    (*Info->err->format_message)(Info, Manager->Message);
    std::longjmp(Manager->Jump, 1);
}

// Warnings are errors too: libjpeg warns about corrupt data (a cut-off
// picture, bad Huffman codes, stray markers) and would fill the damaged part
// with guesses. Trace messages (Level > 0) are ignored.
void JpegEmitMessage(j_common_ptr Info, int Level)
{
    if (Level < 0)
        Info->err->error_exit(Info);
}

void JpegOutputMessage(j_common_ptr) {}

// Decodes Size bytes at Data as RGB rows into the buffer that Allocate
// provides once the picture's size is known. Returns true on success;
// otherwise Message holds the reason. This is the only function that calls
// setjmp: it holds no object with a destructor, so the longjmp from libjpeg's
// error handler skips no destructor, and the records it changes after setjmp
// are the caller's State, not its own locals.
bool DecodeJpegRows(TJpegState &State, const unsigned char *Data, unsigned long Size,
                    TAllocateRows Allocate, void *Context, char (&Message)[JMSG_LENGTH_MAX])
{
    jpeg_decompress_struct &Info = State.Info;
    TJpegErrorManager &Manager = State.Manager;
    std::memset(&Info, 0, sizeof Info);
    Info.err = jpeg_std_error(&Manager.Pub);
    Manager.Pub.error_exit = JpegErrorExit;
    Manager.Pub.emit_message = JpegEmitMessage;
    Manager.Pub.output_message = JpegOutputMessage;
    Manager.Message[0] = '\0';
    if (setjmp(Manager.Jump) != 0) {
        jpeg_destroy_decompress(&Info);
        std::memcpy(Message, Manager.Message, sizeof Message);
        return false;
    }
    jpeg_create_decompress(&Info);
    jpeg_mem_src(&Info, Data, Size);
    jpeg_read_header(&Info, TRUE);
    if (static_cast<unsigned long long>(Info.image_width) * Info.image_height > MaxPixels) {
        std::snprintf(Manager.Message, sizeof Manager.Message, "Picture too large (%ux%u)",
                      Info.image_width, Info.image_height);
        std::longjmp(Manager.Jump, 1);
    }
    Info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&Info);
    TRowTarget Target;
    if (Info.output_components != 3 ||
        !Allocate(Context, Info.output_width, Info.output_height, Target)) {
        std::snprintf(Manager.Message, sizeof Manager.Message, "Cannot hold a %ux%u picture",
                      Info.output_width, Info.output_height);
        std::longjmp(Manager.Jump, 1);
    }
    while (Info.output_scanline < Info.output_height) {
        JSAMPROW Row = Target.Pixels + static_cast<size_t>(Info.output_scanline) * Target.Stride;
        jpeg_read_scanlines(&Info, &Row, 1);
    }
    jpeg_finish_decompress(&Info);
    jpeg_destroy_decompress(&Info);
    return true;
}

// Allocation callback: makes the QImage that Context points to. Must not
// throw, since it runs between setjmp and a possible longjmp.
bool AllocateImage(void *Context, unsigned Width, unsigned Height, TRowTarget &Target) noexcept
{
    try {
        auto &Image = *static_cast<QImage *>(Context);
        Image = QImage(static_cast<int>(Width), static_cast<int>(Height), QImage::Format_RGB888);
        if (Image.isNull())
            return false;
        Target.Pixels = Image.bits();
        Target.Stride = static_cast<size_t>(Image.bytesPerLine());
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

QImage DecodeJpeg(const QByteArray &Data)
{
    QImage Image;
    TJpegState State;
    char Message[JMSG_LENGTH_MAX] = {};
    if (!DecodeJpegRows(State, reinterpret_cast<const unsigned char *>(Data.constData()),
                        static_cast<unsigned long>(Data.size()), AllocateImage, &Image, Message))
        throw EJpegError(Message[0] != '\0' ? Message : "JPEG decoding error");
    return Image;
}
