/*
 * Runs the two ends of a media connection on the p2p runtime. run_media_sender writes each queued
 * encoded frame to one unidirectional stream behind a length prefix. MediaProtocol::accept reads
 * frames back through a MediaStreamReader and offers them to the incoming queue. CallPeerKeys maps
 * endpoint keys to user ids; the main thread replaces the whole map, and readers consult it under
 * its mutex.
 */
#include "media/media_protocol.hpp"

#include "media/media_stream.hpp"

namespace chat::media {
namespace {

// The application error code a connection is closed with once its key leaves the call.
constexpr std::uint64_t kNotInTheCall = 1;

}  // namespace

p2p::Task<void> run_media_sender(p2p::Endpoint endpoint, p2p::EndpointAddr peer,
                                 p2p::Receiver<NetworkedMediaBackend::SharedBytes> queue) {
  auto connection = co_await endpoint.connect(std::move(peer), std::string(kMediaProtocol));
  if (!connection) co_return;
  auto stream = co_await connection->open_uni();
  if (!stream) co_return;
  for (;;) {
    auto frame = co_await queue.recv();
    if (!frame) break;
    // The bytes are shared with the queues of the other peers and are only read here.
    const auto& bytes = **frame;
    const auto prefix = encode_length_prefix(static_cast<std::uint32_t>(bytes.size()));
    if (!(co_await stream->write_all(prefix))) break;
    // An empty frame is written as its prefix alone.
    if (!bytes.empty() && !(co_await stream->write_all(bytes))) break;
  }
  (void)stream->finish();
}

std::optional<std::string> CallPeerKeys::sender_of(const p2p::EndpointId& key) const {
  std::lock_guard lock(mutex_);
  // Linear scan under the lock; if a key appears twice, the first entry wins.
  for (const auto& [known, sender] : senders_) {
    if (known == key) return sender;
  }
  return std::nullopt;
}

void CallPeerKeys::replace(std::vector<std::pair<p2p::EndpointId, std::string>> senders) {
  std::lock_guard lock(mutex_);
  senders_ = std::move(senders);
}

p2p::Task<p2p::Result<void>> MediaProtocol::accept(p2p::Connection connection) {
  auto stream = co_await connection.accept_uni();
  if (!stream) co_return stream.error();
  MediaStreamReader reader;
  for (;;) {
    // The reader says how many bytes it needs next; a failed or short read ends the handler
    // without error.
    auto bytes = co_await stream->read_exact(reader.wanted());
    if (!bytes) co_return p2p::Result<void>{};
    switch (reader.feed(*bytes)) {
      case MediaStreamReader::Step::Frame: {
        MediaFrame frame = reader.take_frame();
        // Looked up on every frame rather than once per connection, so a replace() that removes
        // this key closes the connection at its next frame.
        const std::optional<std::string> sender = keys_->sender_of(connection.remote_id());
        if (!sender) {
          connection.close(kNotInTheCall, "not in the call");
          co_return p2p::Result<void>{};
        }
        // Nobody speaks for another participant.
        if (frame.sender != *sender) break;
        // A full queue drops the frame; a closed one means nobody listens any more.
        if (incoming_.try_send(std::move(frame)) == p2p::SendStatus::closed) {
          co_return p2p::Result<void>{};
        }
        break;
      }
      case MediaStreamReader::Step::TooLarge:
        // The body cannot be skipped: stop reading this stream.
        (void)frame_too_large_error(reader.rejected_length());
        co_return p2p::Result<void>{};
      case MediaStreamReader::Step::Dropped:
      case MediaStreamReader::Step::NeedMore:
        break;
    }
  }
}

}  // namespace chat::media
