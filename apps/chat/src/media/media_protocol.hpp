#pragma once
// Both sides of the media protocol as tasks on the network runtime: the sending side writes
// queued frames to one unidirectional stream; the accept handler reads frames from the one
// stream a peer opens and offers them to the incoming queue.

#include <p2p/endpoint.hpp>
#include <p2p/queue.hpp>
#include <p2p/router.hpp>

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "media/networked_backend.hpp"

namespace chat::media {

// Ends when the connection or the stream fails, or the queue closes; the stream is finished.
p2p::Task<void> run_media_sender(p2p::Endpoint endpoint, p2p::EndpointAddr peer,
                                 p2p::Receiver<NetworkedMediaBackend::SharedBytes> queue);

// The keys of the participants of the calls the local user is in, each with the user id that
// the frames sent under it must carry. Set from the main thread, read by the endpoint during
// handshakes and by the accept handlers for every frame.
class CallPeerKeys final : public p2p::PeerFilter {
 public:
  bool admits(const p2p::EndpointId& key) const override { return sender_of(key).has_value(); }
  // The user whose frames come under `key`; none for a key of no participant.
  std::optional<std::string> sender_of(const p2p::EndpointId& key) const;
  void replace(std::vector<std::pair<p2p::EndpointId, std::string>> senders);

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<p2p::EndpointId, std::string>> senders_;
};

class MediaProtocol final : public p2p::ProtocolHandler {
 public:
  MediaProtocol(p2p::Sender<MediaFrame> incoming, std::shared_ptr<const CallPeerKeys> keys)
      : incoming_(std::move(incoming)), keys_(std::move(keys)) {}
  // A failed stream accept is the handler's error; everything after it ends normally. A frame
  // whose sender is not the participant of the connection's key is dropped; once the key
  // belongs to no participant any more, the connection is closed.
  p2p::Task<p2p::Result<void>> accept(p2p::Connection connection) override;

 private:
  p2p::Sender<MediaFrame> incoming_;
  std::shared_ptr<const CallPeerKeys> keys_;
};

}  // namespace chat::media
