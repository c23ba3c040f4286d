#include "SoundEncoding.h"

#include <new>
#include <string>
#include <vector>

#include "AudioDecoder.h"
#include "ExportJob.h"
#include "MediaError.h"

extern "C" {
#include <libavcodec/packet.h>
}

namespace {

// About three minutes of sound at 44.1 kHz, a few megabytes at most: the
// encoder, the longest part of the export on many cores, does not wait
// for a slow picture.
constexpr std::size_t PacketWindow = 8192;

// The queue was cancelled: the thread ends without a word.
struct TStopped {};

}  // namespace

void TAvPacketFree::operator()(AVPacket* packet) const {
  av_packet_free(&packet);
}

TSoundEncoding::TSoundEncoding(AudioDecoder& source, AVFormatContext* output, AVStream* stream)
    : m_source(source),
      m_packets(PacketWindow),
      m_encoder(std::make_unique<TAacEncoder>(output, stream, source.sampleRate(),
                                              source.channels(),
                                              [this](AVPacket* packet) { Hand(packet); })) {}

TSoundEncoding::~TSoundEncoding() {
  m_packets.Cancel();
  if (m_thread.joinable()) m_thread.join();
}

void TSoundEncoding::Start() {
  m_thread = std::jthread([this] { Encode(); });
}

std::optional<TAvPacket> TSoundEncoding::Next() {
  return m_packets.Take();
}

void TSoundEncoding::Hand(AVPacket* packet) {
  TAvPacket kept(av_packet_alloc());
  if (!kept) throw std::bad_alloc();
  av_packet_move_ref(kept.get(), packet);
  const std::optional<std::size_t> number = m_packets.Claim();
  if (!number) throw TStopped();
  m_packets.Put(*number, std::move(kept));
  ++m_handed;
}

void TSoundEncoding::Encode() {
  constexpr std::int64_t Chunk = 4096;
  try {
    std::vector<std::int16_t> samples(std::size_t(Chunk * m_source.channels()));
    while (true) {
      std::int64_t got = 0;
      try {
        got = m_source.read(samples.data(), Chunk);
      } catch (const MediaError& error) {
        throw TExportError(std::string("Cannot decode the sound: ") + error.what() + ".");
      }
      if (got == 0) break;
      m_encoder->Add(samples.data(), got);
    }
    m_encoder->Finish();
    m_packets.End(m_handed);
  } catch (const TStopped&) {
  } catch (...) {
    // The caller meets the failure after the packets made before it.
    m_packets.Fail(m_handed, std::current_exception());
  }
}
