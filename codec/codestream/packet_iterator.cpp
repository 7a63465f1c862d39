#include "codec/codestream/packet_iterator.h"

namespace txw2 {

void StartIterator(PacketIterator* iterator) { iterator->loaded = false; }
bool NextPacket(PacketIterator*, PacketPosition*) { return false; }

}  // namespace txw2
