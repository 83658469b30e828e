// The reply trees' noting pass over the packets of an export, several
// packets side by side: each packet is read and its messages noted
// (ReplyTree::note) on a thread of its own, and the notes are added to the
// tree in the order of the packets and of their messages, exactly as one
// thread adding them would. So the tree, its budgets and the first packet
// that cannot be read come out the same whatever the threads do.
//
// Memory: at most twice as many packets as threads are noted ahead of the
// one being added, and each holds at most kAheadBytes of notes not yet
// added; a thread that has noted that much waits for the tree to take them.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "feed/kept_hashes.h"
#include "feed/messages_ahead.h"
#include "feed/reply_tree.h"
#include "read/packet_files.h"
#include "read/result.h"

namespace pkt {

// Notes the messages of PACKETS that TAKEN takes into TREE, on up to
// `threads` threads (one: on the calling thread alone), and keeps their
// hashes in `kept` where given. Stops when one cannot be read, or when an
// interrupt is asked for; the problems of the messages are left to the
// writing pass.
Result note_packets(std::span<const std::string> packets, PairChoice choice,
                    MessagesAhead::Taken taken, const void* ctx, size_t threads,
                    ReplyTree& tree, KeptHashes* kept = nullptr);

constexpr size_t kNotingThreads = 4;
constexpr size_t kNoteBatch = 256;
constexpr size_t kAheadBytes = size_t{1} << 20;

}  // namespace pkt
