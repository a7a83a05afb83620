#pragma once
// Copies a component's settings to another component of the same type, setting by
// setting as the type's Describe lists them. This is how instantiation copies
// components, so a setting declared in Describe is never lost in a copy and
// runtime state (which Describe does not visit) never travels with it.
namespace Platform {

class Component;

// `to` must be of the same type as `from`. References keep their targets; the
// caller re-points those that name something inside a copied subtree.
void CopySettings(const Component& from, Component& to);

}
