// The test hooks that read a player's helper and nothing of the player's own state.
#include "platform/media/internal/MediaPlayerTestApi.h"

namespace media::internal {

const HelperScope* MediaPlayerTestApi::helperScope(const MediaPlayer& player)
{
    return player.process_ ? player.process_->scope() : nullptr;
}

}  // namespace media::internal
