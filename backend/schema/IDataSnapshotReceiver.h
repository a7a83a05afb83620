#pragma once

namespace Platform {
class DataSnapshot;
}

namespace ZELK::Schema {

// A record that refreshes itself in place from a database snapshot of its node.
class IDataSnapshotReceiver {
public:
    virtual void OverwriteFromDataSnapshot(const Platform::DataSnapshot& snapshot) = 0;

    friend bool operator==(const IDataSnapshotReceiver&, const IDataSnapshotReceiver&) = default;

protected:
    IDataSnapshotReceiver() = default;
    IDataSnapshotReceiver(const IDataSnapshotReceiver&) = default;
    IDataSnapshotReceiver(IDataSnapshotReceiver&&) = default;
    IDataSnapshotReceiver& operator=(const IDataSnapshotReceiver&) = default;
    IDataSnapshotReceiver& operator=(IDataSnapshotReceiver&&) = default;
    ~IDataSnapshotReceiver() = default;
};

}
