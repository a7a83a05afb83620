/*
 * Builds queries as a chain of values and runs them against the database core. Each builder step
 * copies the parameters, changes the copy and wraps it through WithParams. A step that breaks a
 * rule only records a reason, and the error comes out when the query is used: reads and listener
 * registrations ask UseError first.
 */
#include "platform/backend/Query.h"

#include "platform/backend/DatabaseCore.h"
#include "platform/backend/DatabaseReference.h"
#include "platform/backend/QueryOrdering.h"

namespace Platform {
namespace {
void Refuse(QueryParams& params, const char* reason)
{
    // The first broken rule wins, so the message names the place where the chain went wrong.
    if (params.invalidReason.empty())
        params.invalidReason = reason;
}

QueryParams Ordered(QueryParams params, QueryOrder order)
{
    if (params.order != QueryOrder::None)
        Refuse(params, "A query can have only one order.");
    // The new order replaces the old one even after a refusal, so the shape alone can look valid:
    // after OrderByKey().OrderByValue() only invalidReason still tells of the broken rule.
    params.order = order;
    return params;
}

// The pointer to member picks which limit is set, so both share one check:
// LimitToFirst(5).LimitToLast(2) is refused, and so is LimitToFirst(0).
QueryParams Limited(QueryParams params, int count, std::optional<int> QueryParams::*limit)
{
    if (params.limitToFirst || params.limitToLast)
        Refuse(params, "A query can have only one limit.");
    if (count < 1)
        Refuse(params, "A query limit must be 1 or more.");
    params.*limit = count;
    return params;
}

const DatabaseError noDatabase { DatabaseError::InternalError, "The query belongs to no database." };
}

Query::Query(std::shared_ptr<DatabaseCore> core, std::string path, QueryParams params)
    : _core(std::move(core))
    , _path(std::move(path))
    , _params(std::move(params))
{
}

Query Query::WithParams(QueryParams params) const
{
    Query query(_core, _path, std::move(params));
    // The constructor takes no path error, so it is copied here; otherwise a query derived from a
    // location with a bad path would go through to the transport.
    query._pathError = _pathError;
    return query;
}

Query Query::OrderByChild(std::string_view childPath) const
{
    auto params = Ordered(_params, QueryOrder::ByChild);
    params.orderChild = std::string(childPath);
    return WithParams(std::move(params));
}

Query Query::OrderByKey() const { return WithParams(Ordered(_params, QueryOrder::ByKey)); }

Query Query::OrderByValue() const { return WithParams(Ordered(_params, QueryOrder::ByValue)); }

Query Query::EqualTo(DatabaseValue value) const
{
    auto params = _params;
    // Equality already fixes both ends of the range, so it accepts no other bound; StartAt with
    // EndAt is the one pair allowed.
    if (params.equalTo || params.startAt || params.endAt)
        Refuse(params, "EqualTo cannot be combined with StartAt, EndAt or another EqualTo.");
    params.equalTo = std::move(value);
    return WithParams(std::move(params));
}

Query Query::StartAt(DatabaseValue value) const
{
    auto params = _params;
    if (params.startAt || params.equalTo)
        Refuse(params, "StartAt cannot be combined with EqualTo or another StartAt.");
    params.startAt = std::move(value);
    return WithParams(std::move(params));
}

Query Query::EndAt(DatabaseValue value) const
{
    auto params = _params;
    if (params.endAt || params.equalTo)
        Refuse(params, "EndAt cannot be combined with EqualTo or another EndAt.");
    params.endAt = std::move(value);
    return WithParams(std::move(params));
}

Query Query::LimitToFirst(int count) const { return WithParams(Limited(_params, count, &QueryParams::limitToFirst)); }

Query Query::LimitToLast(int count) const { return WithParams(Limited(_params, count, &QueryParams::limitToLast)); }

// The error a use of this query meets before it reaches the transport, if any.
static std::optional<DatabaseError> UseError(const std::shared_ptr<DatabaseCore>& core, const std::string& pathError, const QueryParams& params)
{
    if (!core)
        return noDatabase;
    if (!pathError.empty())
        return DatabaseError { DatabaseError::InvalidPath, pathError };
    if (auto reason = QueryOrdering::Validate(params); !reason.empty())
        return DatabaseError { DatabaseError::InvalidQuery, reason };
    return std::nullopt;
}

Task<DataSnapshot> Query::GetValueAsync() const
{
    if (auto error = UseError(_core, _pathError, _params))
        return Task<DataSnapshot>::FromError({ error->code, error->message });
    return _core->Transport().Get(_path, _params);
}

ListenerRegistration Query::AddValueListener(ValueChangedHandler handler) const
{
    // Without a core the handler is dropped and the registration is empty. With one, the core
    // takes the handler together with the path or query error.
    if (auto error = UseError(_core, _pathError, _params))
        return _core ? _core->AddFailedValueListener(std::move(handler), *error) : ListenerRegistration();
    return _core->AddValueListener(_path, _params, std::move(handler));
}

void Query::RemoveValueListener(const ValueChangedHandler& handler) const
{
    // Handlers match by address, so the caller must keep the shared pointer it registered; a
    // second MakeValueChangedHandler on the same function is a different handler.
    if (_core)
        _core->RemoveListener(_path, _params, handler.get());
}

ListenerRegistration Query::AddChildAddedListener(ChildAddedHandler handler) const
{
    if (auto error = UseError(_core, _pathError, _params))
        return _core ? _core->AddFailedChildAddedListener(std::move(handler), *error) : ListenerRegistration();
    return _core->AddChildAddedListener(_path, _params, std::move(handler));
}

void Query::RemoveChildAddedListener(const ChildAddedHandler& handler) const
{
    if (_core)
        _core->RemoveListener(_path, _params, handler.get());
}

DatabaseReference Query::Reference() const
{
    // The parameters stay behind, along with any refusal in them; the path error goes along
    // because it belongs to the location.
    DatabaseReference reference(_core, _path);
    reference._pathError = _pathError;
    return reference;
}

}
