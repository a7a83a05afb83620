#pragma once
// The rows of a screen that lists a match's members (the lobby, the statistics),
// keyed by user id, for fills whose profile reads answer late and out of order.
//
// Every match update begins a fill: rows of users who are no longer members are
// released at once, the others stay as they are until their member's profile
// answers. An answer, from this fill or an earlier one, is applied against the
// latest record: a user who is no longer a member gets no row, a member has at most
// one row, and an answer older than the one that last decided about a member is
// ignored. A failed read of the latest fill takes the member's row away. Only the
// latest fill's answers count towards its completion.
//
// Rows are never destroyed: every row made stays in Cache(), in creation order, and
// a released row is inactive until another member takes it.
#include "backend/schema/Match.h"
#include "platform/core/Log.h"
#include "platform/scene/Object.h"
#include "platform/scene/ViewObject.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ZELK {

template <class Row>
class MemberRowPool {
public:
    using Members = Schema::RecordMap<Schema::Match::MatchUser>;
    using Member = Schema::Match::MatchUser;
    // Makes a new row (inactive or active; the pool does not care), or nullptr.
    using MakeRow = std::function<Row*()>;

    struct Answer {
        // The row to fill for the member, active state left to the caller; nullptr
        // when the answer changes no row.
        Row* row { nullptr };
        const Member* member { nullptr };
        // The row's position in Cache(), and whether it was made for this answer.
        std::size_t position { 0 };
        bool created { false };
        // This answer was the last one the latest fill waited for.
        bool fillComplete { false };
    };

    explicit MemberRowPool(MakeRow makeRow)
        : _makeRow(std::move(makeRow))
    {
    }

    // Begins a fill for these members (the caller keeps them unchanged until the
    // next Begin); returns the fill's number, to be handed back with each answer.
    std::uint64_t Begin(const Members& members)
    {
        ++_generation;
        _members = &members;
        _expected = members.Size();
        _answered = 0;
        _index.clear();
        _index.reserve(members.Size());
        std::size_t position = 0;
        for (const auto& entry : members)
            _index.emplace(entry.first, position++);
        for (auto slot = _slots.begin(); slot != _slots.end();) {
            if (_index.contains(slot->first)) {
                ++slot;
                continue;
            }
            Release(slot->second);
            slot = _slots.erase(slot);
        }
        return _generation;
    }

    // A profile read of fill `fill` has ended for `userId`.
    Answer Receive(std::uint64_t fill, const std::string& userId, bool succeeded)
    {
        Answer answer;
        if (fill == _generation && _answered < _expected) {
            ++_answered;
            answer.fillComplete = _answered == _expected;
        }
        const Member* member = MemberOf(userId);
        if (!member)
            return answer;
        Slot& slot = _slots[userId];
        if (fill < slot.decidedBy)
            return answer;
        slot.decidedBy = fill;
        if (!succeeded) {
            if (fill == _generation)
                Release(slot);
            return answer;
        }
        if (!slot.row && !Take(slot, answer.created))
            return answer;
        answer.row = _cache[slot.position].Get();
        answer.member = member;
        answer.position = slot.position;
        return answer;
    }

    // Every member's row (user id, row, the member in the latest record).
    template <class Visit>
    void ForEachRow(Visit visit)
    {
        for (auto& [userId, slot] : _slots) {
            const Member* member = slot.row ? MemberOf(userId) : nullptr;
            if (Row* row = member ? _cache[slot.position].Get() : nullptr)
                visit(userId, *row, *member);
        }
    }

    // The member's row, if it has one.
    Row* RowOf(const std::string& userId) const
    {
        auto slot = _slots.find(userId);
        return slot != _slots.end() && slot->second.row ? _cache[slot->second.position].Get() : nullptr;
    }

    // Releases every row and forgets the fills (a screen starting afresh).
    void ReleaseAll()
    {
        for (auto& [userId, slot] : _slots)
            Release(slot);
        _slots.clear();
        _index.clear();
        _members = nullptr;
        _expected = 0;
        _answered = 0;
        for (const auto& row : _cache)
            if (row)
                row->Owner().SetActive(false);
    }

    bool FillComplete() const { return _answered == _expected; }
    const std::vector<Platform::Ref<Row>>& Cache() const { return _cache; }

    // Called with each row being released, before it is deactivated.
    std::function<void(Row&)> onRelease;

private:
    struct Slot {
        bool row { false };
        std::size_t position { 0 };
        std::uint64_t decidedBy { 0 };
    };

    // The user's entry in the latest members, checked against the map as it is now
    // (its owner may have overwritten it before beginning the next fill).
    const Member* MemberOf(const std::string& userId) const
    {
        auto found = _index.find(userId);
        if (!_members || found == _index.end() || found->second >= _members->Size())
            return nullptr;
        const auto& entry = *(_members->begin() + static_cast<std::ptrdiff_t>(found->second));
        return entry.first == userId ? &entry.second : nullptr;
    }

    bool Take(Slot& slot, bool& created)
    {
        while (!_free.empty()) {
            std::size_t position = _free.back();
            _free.pop_back();
            if (_cache[position]) {
                slot.row = true;
                slot.position = position;
                created = false;
                return true;
            }
        }
        Row* made = _makeRow ? _makeRow() : nullptr;
        if (!made)
            return false;
        _cache.emplace_back(made);
        slot.row = true;
        slot.position = _cache.size() - 1;
        created = true;
        return true;
    }

    void Release(Slot& slot)
    {
        if (!slot.row)
            return;
        slot.row = false;
        if (Row* row = _cache[slot.position].Get()) {
            if (onRelease)
                onRelease(*row);
            row->Owner().SetActive(false);
        }
        _free.push_back(slot.position);
    }

    MakeRow _makeRow;
    std::vector<Platform::Ref<Row>> _cache;
    std::vector<std::size_t> _free;
    std::unordered_map<std::string, Slot> _slots;
    std::unordered_map<std::string, std::size_t> _index;
    const Members* _members { nullptr };
    std::uint64_t _generation { 0 };
    std::size_t _expected { 0 };
    std::size_t _answered { 0 };
};

}
