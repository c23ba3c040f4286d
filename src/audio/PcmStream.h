#pragma once

#include <QIODevice>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TPcmSource;
class TempoFilter;

// The decoder as the sequential byte stream an output pulls from, at a
// speed: other than 1, through the tempo filter (pitch kept). Counts the
// frames it handed over since the last restart.
class PcmStream : public QIODevice {
  Q_OBJECT

 public:
  explicit PcmStream(TPcmSource* decoder, QObject* parent = nullptr);
  ~PcmStream() override;

  bool isSequential() const override { return true; }
  bool atEnd() const override;
  qint64 bytesAvailable() const override;
  // Frames handed over since the last restart(), in output time: at a speed
  // other than 1 each stands for speed() frames of the recording.
  qint64 handedFrames() const { return m_handed; }
  void resetCount() { m_handed = 0; }
  // Starts over from the decoder's current frame at `speed`: the count and
  // anything the filter held are dropped. Throws MediaError when the filter
  // cannot be set up.
  void restart(double speed);
  double speed() const { return m_speed; }
  // Asked before every read: once it says the file under the decoder is
  // no longer whole, the stream gives nothing more and is at its end.
  void setSourceCheck(std::function<bool()> intact) { m_intact = std::move(intact); }
  // The check failed: what was handed over is all there is.
  bool cutOff() const { return m_cutOff; }

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char* data, qint64 maxSize) override;

 private:
  std::int64_t readThroughFilter(std::int16_t* out, std::int64_t frames);

  TPcmSource* m_decoder;
  qint64 m_handed = 0;
  double m_speed = 1.0;
  std::unique_ptr<TempoFilter> m_filter;
  std::function<bool()> m_intact;
  bool m_cutOff = false;
  std::vector<std::int16_t> m_input;  // a slice of decoded input on its way to the filter
};
