/*
 * Copies one component's settings to another by running Describe on both. The first run records
 * the kind and address of each setting of the original; the second walks that list with a cursor
 * and assigns each value to the setting at the same position. Names play no part in the pairing,
 * only order and kind. The list points into the original, which must therefore stay alive and
 * unchanged until the second run ends.
 */
#include "platform/scene/SettingsCopy.h"

#include "platform/core/Log.h"
#include "platform/scene/Component.h"

#include <string>
#include <vector>

namespace Platform {
namespace {
// The tag says which type a slot's untyped address may be cast back to, so each kind of setting
// needs its own. Bound methods have no tag: neither visitor overrides Method, so they are not
// copied.
enum class SettingKind { Bool,
    Int,
    Float,
    Text,
    TextList,
    Vec2,
    Color,
    Reference,
    References,
    Calls,
    Asset,
    Custom,
    Enum };

struct SettingSlot {
    SettingKind kind;
    // Stays null for enums, which use `number` instead.
    const void* address { nullptr };
    int number { 0 };
};

// First pass: where each setting of the original lives, in Describe's order.
class SettingsRecorder final : public SettingVisitor {
public:
    std::vector<SettingSlot> slots;

    void Field(std::string_view, bool& value) override { Add(SettingKind::Bool, &value); }
    void Field(std::string_view, int& value) override { Add(SettingKind::Int, &value); }
    void Field(std::string_view, float& value) override { Add(SettingKind::Float, &value); }
    void Field(std::string_view, std::string& value) override { Add(SettingKind::Text, &value); }
    void Field(std::string_view, std::vector<std::string>& value) override { Add(SettingKind::TextList, &value); }
    void Field(std::string_view, Vec2& value) override { Add(SettingKind::Vec2, &value); }
    void Field(std::string_view, Color& value) override { Add(SettingKind::Color, &value); }
    void Reference(std::string_view, ReferenceBase& reference) override { Add(SettingKind::Reference, &reference); }
    void References(std::string_view, ReferenceListBase& references) override { Add(SettingKind::References, &references); }
    void Calls(std::string_view, std::vector<PersistentCall>& calls) override { Add(SettingKind::Calls, &calls); }
    void Asset(std::string_view, AssetReference& asset) override { Add(SettingKind::Asset, &asset); }

protected:
    void EnumTable(std::string_view, int& value, const std::vector<std::pair<std::string_view, int>>&) override
    {
        // SettingVisitor::Enum passes a local int, not the component's member. Its address would
        // dangle once that call returns, so the value itself is recorded.
        slots.push_back({ SettingKind::Enum, nullptr, value });
    }
    void CustomSetting(std::string_view, void* member, SettingCopy, const std::function<bool(const Json&, std::string&)>&) override
    {
        // The recorder cannot name the member's type; the copy function given to the applier on
        // the second pass knows it. All custom settings share one tag, so Describe's fixed order
        // is what pairs equal types.
        Add(SettingKind::Custom, member);
    }

private:
    // References, lists and assets arrive as pointers to their base class and are cast back to
    // that same base in Next, as a round trip through void requires.
    void Add(SettingKind kind, const void* address) { slots.push_back({ kind, address }); }
};

// Second pass: the copy's settings take the recorded values, position by position.
class SettingsApplier final : public SettingVisitor {
public:
    explicit SettingsApplier(const std::vector<SettingSlot>& slots)
        : _slots(slots) { }

    // Once set it stays set, and later settings are refused. If Bool, Int, Text were recorded and
    // the copy visits Bool, Float, Text, only the Bool is copied; the other two keep their own
    // values.
    bool mismatch { false };

    void Field(std::string_view name, bool& value) override { Assign(name, SettingKind::Bool, value); }
    void Field(std::string_view name, int& value) override { Assign(name, SettingKind::Int, value); }
    void Field(std::string_view name, float& value) override { Assign(name, SettingKind::Float, value); }
    void Field(std::string_view name, std::string& value) override { Assign(name, SettingKind::Text, value); }
    void Field(std::string_view name, std::vector<std::string>& value) override { Assign(name, SettingKind::TextList, value); }
    void Field(std::string_view name, Vec2& value) override { Assign(name, SettingKind::Vec2, value); }
    void Field(std::string_view name, Color& value) override { Assign(name, SettingKind::Color, value); }
    void Calls(std::string_view name, std::vector<PersistentCall>& calls) override { Assign(name, SettingKind::Calls, calls); }
    void Reference(std::string_view name, ReferenceBase& reference) override
    {
        // The copy gets its own reference to the same target, or null if that target has died.
        // Re-pointing into a copied subtree is a separate, later step.
        if (auto* from = Next<ReferenceBase>(name, SettingKind::Reference))
            reference.SetObject(from->GetObject());
    }
    void References(std::string_view name, ReferenceListBase& references) override
    {
        auto* from = Next<ReferenceListBase>(name, SettingKind::References);
        if (!from)
            return;
        // At has no const form; the source list is only read here.
        auto& source = const_cast<ReferenceListBase&>(*from);
        // Makes every index below valid and drops surplus entries: a source of 2 cuts a list of 5
        // down to 2.
        references.Resize(source.Size());
        for (std::size_t i = 0; i < source.Size(); ++i)
            references.At(i).SetObject(source.At(i).GetObject());
    }
    void Asset(std::string_view name, AssetReference& asset) override
    {
        if (auto* from = Next<AssetReference>(name, SettingKind::Asset))
            asset.CopyFrom(*from);
    }

protected:
    void EnumTable(std::string_view name, int& value, const std::vector<std::pair<std::string_view, int>>&) override
    {
        // `value` is the local int in SettingVisitor::Enum, which casts it back into the member
        // afterwards. On a mismatch it is untouched, so the member keeps its value.
        if (auto* slot = Take(name, SettingKind::Enum))
            value = slot->number;
    }
    void CustomSetting(std::string_view name, void* member, SettingCopy copy, const std::function<bool(const Json&, std::string&)>&) override
    {
        if (auto* slot = Take(name, SettingKind::Custom))
            copy(member, slot->address);
    }

private:
    template <class T>
    void Assign(std::string_view name, SettingKind kind, T& value)
    {
        if (auto* from = Next<T>(name, kind))
            value = *from;
    }
    template <class T>
    const T* Next(std::string_view name, SettingKind kind)
    {
        auto* slot = Take(name, kind);
        return slot ? static_cast<const T*>(slot->address) : nullptr;
    }
    // Gives out the next slot only if its kind matches, and moves the cursor only then. Running
    // past the end of the list counts as a mismatch too.
    const SettingSlot* Take(std::string_view name, SettingKind kind)
    {
        if (mismatch || _next >= _slots.size() || _slots[_next].kind != kind) {
            mismatch = true;
            return nullptr;
        }
        return &_slots[_next++];
    }

    // Held by reference, so the recorder must outlive the applier; CopySettings declares it first
    // for that reason.
    const std::vector<SettingSlot>& _slots;
    std::size_t _next { 0 };
};
}

// Both components should be of the same type, since Describe is run on each and the results are
// paired by position.
void CopySettings(const Component& from, Component& to)
{
    // Describe only hands out the addresses of the original's settings; nothing
    // writes through them.
    SettingsRecorder recorder;
    const_cast<Component&>(from).Describe(recorder);
    SettingsApplier applier(recorder.slots);
    to.Describe(applier);
    // Checked only after the pass, so settings before the first mismatch have already been copied
    // and are not rolled back.
    if (applier.mismatch)
        Log::Error("Cannot copy the settings of " + std::string(from.TypeName())
            + ": its Describe visited different settings on the copy; Describe must visit the same settings every time.");
}

}
