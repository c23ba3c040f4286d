/*
 * Decides how a recording's sound goes into a web page and writes it there. WebSoundOf looks at
 * the codec and the file extension and returns a name and a choice between copying and encoding;
 * WriteWebSound carries out that choice, so it must be given the result for the same recording.
 * For encoding, TAacWriter pulls 16-bit samples from AudioDecoder and hands them to TAacEncoder,
 * which is built on the FFmpeg output context.
 */
#include "WebSound.h"

#include <QFile>
#include <algorithm>
#include <memory>
#include <vector>

#include "AacEncoder.h"
#include "AudioDecoder.h"
#include "ExportJob.h"
#include "MediaError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace {

void Check(int code, const std::string& what) {
  if (code < 0) throw TExportError(what + ": " + FfmpegErrorText(code) + ".");
}

struct TInputClose {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct TOutputClose {
  void operator()(AVFormatContext* c) const {
    // Freeing the context does not close its file, so that comes first; pb is null when the file
    // was never opened.
    if (c->pb) avio_closep(&c->pb);
    avformat_free_context(c);
  }
};

std::string LowerExtension(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder: "/a.b/song" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string extension = path.substr(dot);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return extension;
}

// The recording's sound codec as its container says.
AVCodecID SoundCodec(const std::string& recording) {
  AVFormatContext* raw = nullptr;
  const int opened = avformat_open_input(&raw, recording.c_str(), nullptr, nullptr);
  if (opened < 0)
    throw TExportError("Cannot open the recording " + recording + ": " + FfmpegErrorText(opened) +
                       ".");
  // Takes ownership only after the open succeeded; on failure FFmpeg has already freed the
  // context.
  std::unique_ptr<AVFormatContext, TInputClose> input(raw);
  if (avformat_find_stream_info(raw, nullptr) < 0)
    throw TExportError("Cannot read the recording " + recording + ".");
  const int stream = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (stream < 0) throw TExportError("The recording " + recording + " has no sound stream.");
  // A file of more streams than its sound (a video) is not what a page's
  // audio element plays.
  if (raw->nb_streams != 1) return AV_CODEC_ID_NONE;
  return raw->streams[stream]->codecpar->codec_id;
}

// The player's samples encoded as AAC into an M4A file.
class TAacWriter {
 public:
  TAacWriter(const std::string& recording, const std::string& path) {
    try {
      m_decoder = std::make_unique<AudioDecoder>(recording);
    } catch (const MediaError& error) {
      throw TExportError("Cannot read the recording " + recording + ": " + error.what() + ".");
    }
    AVFormatContext* raw = nullptr;
    Check(avformat_alloc_output_context2(&raw, nullptr, "ipod", path.c_str()),
          "Cannot write the sound");
    m_output.reset(raw);
    m_stream = avformat_new_stream(raw, nullptr);
    if (!m_stream) throw std::bad_alloc();
    m_encoder = std::make_unique<TAacEncoder>(raw, m_stream, m_decoder->sampleRate(),
                                              m_decoder->channels());
    // Opened last, so a recording that cannot be decoded creates no file.
    Check(avio_open(&raw->pb, path.c_str(), AVIO_FLAG_WRITE), "Cannot write " + path);
  }

  void Run(TProgress& progress, double from, double to) {
    Check(avformat_write_header(m_output.get(), nullptr), "Cannot write the sound");
    constexpr std::int64_t kChunk = 4096;
    const int channels = m_decoder->channels();
    // At least 1, so that an empty recording does not divide by zero.
    const std::int64_t length = std::max<std::int64_t>(m_decoder->lengthFrames(), 1);
    // kChunk counts frames, not samples: stereo needs room for 8192 values.
    std::vector<std::int16_t> samples(std::size_t(kChunk * channels));
    std::int64_t done = 0;
    while (true) {
      if (progress.Cancelled()) throw TExportCancelled();
      progress.Report(from + (to - from) * std::min(1.0, double(done) / double(length)), "sound");
      std::int64_t got = 0;
      try {
        got = m_decoder->read(samples.data(), kChunk);
      } catch (const MediaError& error) {
        throw TExportError(std::string("Cannot decode the sound: ") + error.what() + ".");
      }
      // A short read is still encoded; only a read of nothing ends the loop.
      if (got == 0) break;
      m_encoder->Add(samples.data(), got);
      done += got;
    }
    // The encoder must finish before the trailer closes the container to further packets.
    m_encoder->Finish();
    Check(av_write_trailer(m_output.get()), "Cannot write the sound");
  }

 private:
  std::unique_ptr<AudioDecoder> m_decoder;
  std::unique_ptr<AVFormatContext, TOutputClose> m_output;
  // Belongs to m_output's context and is freed with it.
  AVStream* m_stream = nullptr;
  // Declared after m_output and so destroyed before the context it was built on.
  std::unique_ptr<TAacEncoder> m_encoder;
};

}  // namespace

TWebSound WebSoundOf(const std::string& recording) {
  const AVCodecID codec = SoundCodec(recording);
  const std::string extension = LowerExtension(recording);
  const bool mp4 = extension == ".m4a" || extension == ".mp4";
  const bool ogg = extension == ".ogg" || extension == ".opus" || extension == ".webm";
  // Codec and extension must agree: AAC in a bare ".aac" file is encoded again. AV_CODEC_ID_NONE,
  // which SoundCodec gives for a file of several streams, such as an MP3 with cover art, matches
  // no pair.
  const bool plays = (codec == AV_CODEC_ID_MP3 && extension == ".mp3") ||
                     (codec == AV_CODEC_ID_AAC && mp4) || (codec == AV_CODEC_ID_OPUS && ogg);
  // The extension is already in lower case: "Talk.MP3" becomes "sound.mp3".
  if (plays) return {"sound" + extension, true};
  return {"sound.m4a", false};
}

void WriteWebSound(const std::string& recording, const TWebSound& sound, const std::string& path,
                   TProgress& progress, double from, double to) {
  if (progress.Cancelled()) throw TExportCancelled();
  if (sound.Copied) {
    // QFile::copy does not overwrite, so a file already at `path` has to go first.
    QFile::remove(QFile::decodeName(QByteArray::fromStdString(path)));
    if (!QFile::copy(QFile::decodeName(QByteArray::fromStdString(recording)),
                     QFile::decodeName(QByteArray::fromStdString(path))))
      throw TExportError("Cannot copy the recording " + recording + " to " + path + ".");
    // The copy is one step: progress jumps to the end, and a cancel during it is not seen here.
    progress.Report(to, "sound");
    return;
  }
  // The temporary writer is destroyed at the end of this statement, which closes the file before
  // the function returns.
  TAacWriter(recording, path).Run(progress, from, to);
}
