/*
 * Draws mpv's frames through its software render API into one pixel buffer, which Image wraps
 * without copying. mpv calls frameReady on a thread of its own, the owner then calls Render on the
 * window thread, and true from Render means the buffer was drawn anew. The buffer, size_ and
 * stride_ change together in Allocate.
 */
#include "platform/MpvSoftwareVideo.h"

#include <QSysInfo>
#include <cstring>
#include <mpv/render.h>

namespace {

constexpr std::size_t RowAlignment = 64;

// QImage::Format_RGB32 holds 0xffRRGGBB words: mpv names formats by byte order in memory.
const char* PixelFormat()
{
    return QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "bgr0" : "0rgb";
}

void OnRenderUpdate(void* context)
{
    (*static_cast<std::function<void()>*>(context))();
}

} // namespace

MpvSoftwareVideo::MpvSoftwareVideo(mpv_handle* mpv, std::function<void()> frameReady)
    : frameReady_(std::move(frameReady))
{
    char apiType[] = MPV_RENDER_API_TYPE_SW;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, apiType},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_create(&context_, mpv, params) < 0) {
        context_ = nullptr;
        return;
    }
    // mpv keeps the address of frameReady_, so this object must stay where it is; the destructor
    // frees the context before that member goes.
    mpv_render_context_set_update_callback(context_, OnRenderUpdate, &frameReady_);
}

MpvSoftwareVideo::~MpvSoftwareVideo()
{
    if (context_)
        mpv_render_context_free(context_);
}

bool MpvSoftwareVideo::Render(QSize size)
{
    if (!context_ || size.isEmpty())
        return false;
    const bool newFrame = mpv_render_context_update(context_) & MPV_RENDER_UPDATE_FRAME;
    if (size != size_) {
        Allocate(size);
        return Draw(); // a new size redraws the current frame even without a new one
    }
    return newFrame && Draw();
}

void MpvSoftwareVideo::Clear()
{
    if (pixels_)
        std::memset(pixels_.get(), 0, stride_ * size_.height());
}

QImage MpvSoftwareVideo::Image() const
{
    if (!pixels_)
        return QImage();
    // The const pointer selects QImage's read-only constructor: changing the returned image copies
    // the pixels first instead of writing into this buffer.
    const uchar* pixels = pixels_.get();
    return QImage(pixels, size_.width(), size_.height(), qsizetype(stride_), QImage::Format_RGB32);
}

void MpvSoftwareVideo::Allocate(QSize size)
{
    size_ = size;
    // Rounds a row up to a multiple of 64 bytes: a width of 100 needs 400, and (400 + 63) / 64 *
    // 64 gives 448. The whole size is then a multiple of the alignment too, as aligned_alloc
    // requires.
    stride_ = (std::size_t(size.width()) * 4 + RowAlignment - 1) / RowAlignment * RowAlignment;
    pixels_.reset(static_cast<uchar*>(std::aligned_alloc(RowAlignment, stride_ * size.height())));
    Clear();
}

bool MpvSoftwareVideo::Draw()
{
    if (!pixels_)
        return false;
    int size[2] = {size_.width(), size_.height()};
    std::size_t stride = stride_;
    char* format = const_cast<char*>(PixelFormat());
    int block = 0; // the window thread never waits for a frame's display time
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, size},
        {MPV_RENDER_PARAM_SW_FORMAT, format},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, pixels_.get()},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    return mpv_render_context_render(context_, params) >= 0;
}
