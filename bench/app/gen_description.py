#!/usr/bin/env python3
"""Writes a generated API description for the description-loading benchmarks.

Usage:
  gen_description.py openapi OPERATIONS OUT_FILE
  gen_description.py openapi-bytes MEGABYTES OUT_FILE
  gen_description.py swagger OPERATIONS FORGE_SWAGGER OUT_FILE

`openapi`: an OpenAPI 3.0 document of OPERATIONS operations, shaped the way
large published descriptions are: five operations per resource on forge-like
paths (/repos/{owner}/{repo}/widget<k>s and .../widget<k>s/{index}: list,
create, get, edit, delete), each with a summary, a long Markdown description
and external docs; parameters and error responses shared through
`components` and referenced from every operation; a response schema per
resource that refers to shared schemas (a user, a repository that refers to
the user and to itself, labels, a milestone, reactions) and nests objects of
its own; request bodies with nested objects, arrays of objects and `oneOf`.
About 3 KB per operation. The resource `widget0` is the one the benchmarks'
policies grant.

`openapi-bytes`: the same shape, with a full example of the response on every
operation that returns a widget, as the largest published descriptions carry
(about 10 KB per operation), and as many resources as make the document about
MEGABYTES megabytes.

`swagger`: the forge's embedded Swagger 2.0 description with generated
resources of a simpler shape, written in the forge's own style, added until it
has about OPERATIONS operations, so the forge policy's grants all still
resolve to the operations they name.

Deterministic: the same arguments give the same bytes.
"""
import json
import sys

LOREM = ("Lists the items the authenticated user can see, newest first. Results are paginated: use the `page` and "
         "`per_page` parameters, and follow the `Link` header for the next and previous pages. Items that belong "
         "to archived repositories are included only when the caller has read access to them, and items whose "
         "author has been blocked by the organization are hidden from members who are not owners. ")


def prose(what, k, sentences=3):
    """A Markdown paragraph or two about `what` of widget kind k."""
    text = "%s for widgets of kind %d.\n\n" % (what, k)
    text += (LOREM * sentences)[: 260 * sentences]
    return text + "\n\nSee [the widget guide](https://docs.forge.test/widgets/%d) for details." % k


def prop(typ, desc, fmt=None, example=None, nullable=False, enum=None):
    p = {"type": typ, "description": desc}
    if fmt:
        p["format"] = fmt
    if example is not None:
        p["example"] = example
    if nullable:
        p["nullable"] = True
    if enum:
        p["enum"] = enum
    return p


def ref(name, kind="schemas"):
    return {"$ref": "#/components/%s/%s" % (kind, name)}


def shared_components():
    user_fields = ["login", "node_id", "avatar_url", "gravatar_id", "url", "html_url", "followers_url",
                   "following_url", "gists_url", "starred_url", "subscriptions_url", "organizations_url", "repos_url",
                   "events_url", "received_events_url", "type", "name", "email"]
    user = {"type": "object", "title": "Simple User", "description": "A user as other objects show it.",
            "required": ["login", "id", "url", "type"],
            "properties": {f: prop("string", "The user's %s." % f.replace("_", " "), example="octo-%s" % f)
                           for f in user_fields}}
    user["properties"]["id"] = prop("integer", "The user's unique id.", "int64", 1)
    user["properties"]["site_admin"] = prop("boolean", "Whether the user administers the site.")
    repository = {"type": "object", "title": "Repository", "description": "A repository on the forge.",
                  "required": ["id", "name", "full_name", "owner", "private"], "properties": {
                      "id": prop("integer", "Unique identifier of the repository.", "int64", 42),
                      "name": prop("string", "The name of the repository.", example="tools"),
                      "full_name": prop("string", "Owner and name.", example="acme/tools"),
                      "owner": ref("simple-user"),
                      "private": prop("boolean", "Whether the repository is private."),
                      "description": prop("string", "The repository's description.", nullable=True),
                      "license": {"type": "object", "nullable": True, "description": "The license.", "properties": {
                          "key": prop("string", "Its key."), "name": prop("string", "Its name."),
                          "spdx_id": prop("string", "Its SPDX id.", nullable=True),
                          "url": prop("string", "Where it is described.", "uri", nullable=True)}},
                      "permissions": {"type": "object", "properties": {
                          p: prop("boolean", "Whether the caller may %s." % p)
                          for p in ["admin", "maintain", "push", "triage", "pull"]}},
                      "topics": {"type": "array", "items": prop("string", "A topic.")},
                      "template_repository": {"allOf": [ref("repository")], "nullable": True},
                      "created_at": prop("string", "When it was created.", "date-time"),
                      "pushed_at": prop("string", "When it was last pushed to.", "date-time")}}
    for f in ["html_url", "clone_url", "ssh_url", "homepage", "language", "default_branch", "visibility"]:
        repository["properties"][f] = prop("string", "The repository's %s." % f.replace("_", " "))
    for f in ["forks_count", "stargazers_count", "watchers_count", "size", "open_issues_count"]:
        repository["properties"][f] = prop("integer", "The repository's %s." % f.replace("_", " "))
    label = {"type": "object", "title": "Label", "required": ["id", "name", "color"], "properties": {
        "id": prop("integer", "The label's id.", "int64"), "name": prop("string", "The label's name."),
        "description": prop("string", "What the label means.", nullable=True),
        "color": prop("string", "Six hexadecimal digits.", example="ededed"),
        "default": prop("boolean", "Whether new repositories get it.")}}
    milestone = {"type": "object", "title": "Milestone", "properties": {
        "id": prop("integer", "The milestone's id.", "int64"), "number": prop("integer", "Its number."),
        "state": prop("string", "Open or closed.", enum=["open", "closed"]), "title": prop("string", "Its title."),
        "description": prop("string", "What it is for.", nullable=True), "creator": ref("simple-user"),
        "open_issues": prop("integer", "Open items in it."), "closed_issues": prop("integer", "Closed items in it."),
        "due_on": prop("string", "When it is due.", "date-time", nullable=True)}}
    reactions = {"type": "object", "title": "Reaction Rollup", "properties": {
        r: prop("integer", "How many reacted with %s." % r) for r in
        ["total_count", "+1", "-1", "laugh", "confused", "heart", "hooray", "eyes", "rocket"]}}
    error = {"type": "object", "title": "Basic Error", "properties": {
        "message": prop("string", "What went wrong."), "documentation_url": prop("string", "Where to read more."),
        "status": prop("string", "The status code.")}}
    validation = {"type": "object", "title": "Validation Error", "required": ["message"], "properties": {
        "message": prop("string", "What went wrong."), "documentation_url": prop("string", "Where to read more."),
        "errors": {"type": "array", "items": {"type": "object", "required": ["code"], "properties": {
            "resource": prop("string", "The resource."), "field": prop("string", "The field."),
            "message": prop("string", "The message."), "code": prop("string", "The code."),
            "index": prop("integer", "The index."),
            "value": {"oneOf": [prop("string", "A text."), prop("integer", "A number."),
                                {"type": "array", "items": prop("string", "A text.")}]}}}}}}
    schemas = {"simple-user": user, "repository": repository, "label": label, "milestone": milestone,
               "reaction-rollup": reactions, "basic-error": error, "validation-error": validation}

    def param(name, where, schema, desc, required=False):
        p = {"name": name, "in": where, "description": desc, "schema": schema}
        if required:
            p["required"] = True
        return p
    parameters = {
        "owner": param("owner", "path", {"type": "string"}, "The account owner of the repository. The name is "
                       "not case sensitive.", True),
        "repo": param("repo", "path", {"type": "string"}, "The name of the repository without the `.git` "
                      "extension. The name is not case sensitive.", True),
        "per-page": param("per_page", "query", {"type": "integer", "default": 30}, "The number of results per "
                          "page (max 100). For more information, see the pagination guide."),
        "page": param("page", "query", {"type": "integer", "default": 1}, "The page number of the results to "
                      "fetch. For more information, see the pagination guide."),
        "since": param("since", "query", {"type": "string", "format": "date-time"}, "Only show results that were "
                       "last updated after the given time, as an ISO 8601 timestamp."),
        "direction": param("direction", "query", {"type": "string", "enum": ["asc", "desc"], "default": "desc"},
                           "The direction to sort the results by."),
    }

    def error_response(desc, schema):
        return {"description": desc, "content": {"application/json": {"schema": ref(schema)}}}
    responses = {"not_found": error_response("Resource not found", "basic-error"),
                 "forbidden": error_response("Forbidden", "basic-error"),
                 "gone": error_response("Gone", "basic-error"),
                 "validation_failed": error_response("Validation failed, or the endpoint has been spammed.",
                                                     "validation-error"),
                 "not_modified": {"description": "Not modified"}}
    return {"schemas": schemas, "parameters": parameters, "responses": responses}


def widget_schema(k):
    w = {"type": "object", "title": "Widget %d" % k, "description": prose("A widget", k, 1),
         "required": ["id", "node_id", "url", "number", "state", "title", "user"], "properties": {
             "id": prop("integer", "The widget's id.", "int64", 1), "node_id": prop("string", "Its node id."),
             "url": prop("string", "Its API address.", "uri"), "html_url": prop("string", "Its page.", "uri"),
             "number": prop("integer", "Its number in the repository.", example=42),
             "state": prop("string", "Whether it is open or closed.", enum=["open", "closed"]),
             "state_reason": prop("string", "Why it was closed.", nullable=True,
                                  enum=["completed", "reopened", "not_planned"]),
             "title": prop("string", "Its title."), "body": prop("string", "Its contents.", nullable=True),
             "user": ref("simple-user"),
             "labels": {"type": "array", "description": "Its labels.", "items": ref("label")},
             "assignees": {"type": "array", "items": ref("simple-user"), "nullable": True},
             "milestone": {"allOf": [ref("milestone")], "nullable": True},
             "reactions": ref("reaction-rollup"), "repository": ref("repository"),
             "stats": {"type": "object", "description": "What happened to it.", "properties": {
                 "comments": prop("integer", "Comments on it."), "views": prop("integer", "Times it was seen."),
                 "subscribers": prop("integer", "People notified of it."),
                 "timeline": {"type": "object", "properties": {
                     "first_event": prop("string", "The first event.", "date-time"),
                     "last_event": prop("string", "The last event.", "date-time")}}}},
             "created_at": prop("string", "When it was created.", "date-time"),
             "updated_at": prop("string", "When it last changed.", "date-time"),
             "closed_at": prop("string", "When it was closed.", "date-time", nullable=True)}}
    return w


def widget_example(k):
    user = {f: "octo-%s" % f for f in ["login", "node_id", "avatar_url", "url", "html_url", "followers_url",
                                       "repos_url", "events_url", "type"]}
    user["id"] = 1
    repo = {"id": 42, "name": "tools", "full_name": "acme/tools", "owner": user, "private": False,
            "description": "Tools of the acme team, with a description as long as real ones get. " * 3,
            "topics": ["widgets", "forge", "tools"], "forks_count": 9, "stargazers_count": 80,
            "permissions": {"admin": False, "push": True, "pull": True}}
    label = {"id": 208045946, "name": "bug", "description": "Something isn't working", "color": "f29513"}
    return {"id": 1, "node_id": "MDU6SXNzdWUx", "url": "https://forge.test/api/v1/repos/acme/tools/widget%ds/1" % k,
            "number": 1347, "state": "open", "title": "Found a bug in widget %d" % k,
            "body": ("I'm having a problem with this widget. " * 30), "user": user, "labels": [label, label],
            "assignees": [user, user], "milestone": {"id": 1002604, "number": 1, "state": "open",
                                                     "title": "v1.0", "creator": user},
            "reactions": {"total_count": 5, "+1": 3, "heart": 2}, "repository": repo,
            "created_at": "2011-04-22T13:33:48Z", "updated_at": "2011-04-22T13:33:48Z"}


def body_schema(k, required):
    s = {"type": "object", "properties": {
        "title": {"oneOf": [prop("string", "The title."), prop("integer", "A number, taken as the title.")],
                  "description": "The title of the widget."},
        "body": prop("string", "The contents of the widget."),
        "assignee": prop("string", "Login of the user to assign. Deprecated: use `assignees`.", nullable=True),
        "milestone": {"oneOf": [prop("string", "Its title."), prop("integer", "Its number.")], "nullable": True,
                      "description": "The milestone to associate this widget with."},
        "labels": {"type": "array", "description": "Labels to associate with this widget.", "items": {
            "oneOf": [prop("string", "A label's name."), {"type": "object", "properties": {
                "id": prop("integer", "Its id."), "name": prop("string", "Its name."),
                "description": prop("string", "Its description.", nullable=True),
                "color": prop("string", "Its color.", nullable=True)}}]}},
        "assignees": {"type": "array", "description": "Logins of the users to assign.",
                      "items": prop("string", "A login.")},
        "settings": {"type": "object", "description": "How the widget behaves.", "properties": {
            "notify": prop("boolean", "Whether watchers are told."),
            "visibility": prop("string", "Who sees it.", enum=["public", "private", "internal"]),
            "weight": prop("number", "Its weight among its siblings."),
            "options": {"type": "object", "properties": {
                "lock": prop("boolean", "Whether it is locked."), "pin": prop("boolean", "Whether it is pinned."),
                "reason": prop("string", "Why it is locked.")}}}}}}
    if required:
        s["required"] = ["title"]
    return s


def resource(k, examples):
    base = "/repos/{owner}/{repo}/widget%ds" % k
    common = [ref("owner", "parameters"), ref("repo", "parameters")]
    index = {"name": "index", "in": "path", "required": True, "description": "The number that identifies the "
             "widget in its repository.", "schema": {"type": "integer"}}
    one = ref("widget%d" % k)

    def ok(status, schema, desc):
        media = {"schema": schema}
        if examples:
            example = widget_example(k)
            media["examples"] = {"default": {"value": [example] * 3 if schema.get("type") == "array"
                                             else example}}
        return {status: {"description": desc, "content": {"application/json": media}}}

    def op(verb, summary, params, responses, body=None, extra=None):
        o = {"summary": summary, "description": prose(summary, k, 2), "tags": ["widgets"],
             "operationId": "%sWidget%d" % (verb, k), "parameters": params, "responses": responses,
             "externalDocs": {"description": "API method documentation",
                              "url": "https://docs.forge.test/rest/widgets#%s-widget-%d" % (verb, k)}}
        if body:
            media = {"schema": body}
            if examples:
                media["examples"] = {"default": {"value": {
                    "title": "Found a bug", "body": "I'm having a problem with this. " * 10,
                    "assignees": ["octocat"], "milestone": 1, "labels": ["bug", "ui"],
                    "settings": {"notify": True, "visibility": "public", "options": {"lock": False}}}}}
            o["requestBody"] = {"required": True, "content": {"application/json": media}}
        o.update(extra or {})
        return o

    errors = {"404": ref("not_found", "responses"), "403": ref("forbidden", "responses")}
    listing = op("list", "List widgets", common + [
        {"name": "state", "in": "query", "description": "Which widgets to list.",
         "schema": {"type": "string", "enum": ["open", "closed", "all"], "default": "open"}},
        {"name": "labels", "in": "query", "description": "A list of comma separated label names.",
         "schema": {"type": "string"}},
        {"name": "sort", "in": "query", "description": "What to sort the results by.",
         "schema": {"type": "string", "enum": ["created", "updated", "comments"], "default": "created"}},
        ref("direction", "parameters"), ref("since", "parameters"), ref("per-page", "parameters"),
        ref("page", "parameters")],
        dict(ok("200", {"type": "array", "items": one}, "Response"), **{"301": {"description": "Moved"}},
             **errors), extra={"x-forge": {"githubCloudOnly": False, "category": "widgets"}})
    listing["responses"]["200"]["headers"] = {"Link": {"description": "Links to other pages.",
                                                       "schema": {"type": "string"}}}
    create = op("create", "Create a widget", common, dict(ok("201", one, "Response"), **errors, **{
        "422": ref("validation_failed", "responses"), "410": ref("gone", "responses")}), body_schema(k, True))
    get = op("get", "Get a widget", common + [index], dict(ok("200", one, "Response"), **errors, **{
        "304": ref("not_modified", "responses"), "410": ref("gone", "responses")}))
    edit_body = body_schema(k, False)
    edit_body["properties"]["state"] = prop("string", "The open or closed state.", enum=["open", "closed"])
    edit_body["properties"]["state_reason"] = prop("string", "Why the state changes.", nullable=True,
                                                   enum=["completed", "not_planned", "reopened"])
    edit = op("edit", "Update a widget", common + [index], dict(ok("200", one, "Response"), **errors, **{
        "422": ref("validation_failed", "responses")}), edit_body)
    delete = op("delete", "Delete a widget", common + [index], dict({"204": {"description": "Response"}}, **errors))
    paths = {base: {"get": listing, "post": create}, base + "/{index}": {"get": get, "patch": edit, "delete": delete}}
    return paths, {"widget%d" % k: widget_schema(k)}


def openapi_document(resources, examples):
    doc = {"openapi": "3.0.3", "info": {"title": "generated forge", "version": "1.0.0",
                                        "description": prose("The generated forge API", 0, 4),
                                        "license": {"name": "MIT", "url": "https://spdx.org/licenses/MIT"}},
           "servers": [{"url": "https://forge.test/api/v1"}],
           "tags": [{"name": "widgets", "description": "Widgets of every kind."}],
           "paths": {}, "components": shared_components()}
    for k in range(resources):
        p, s = resource(k, examples)
        doc["paths"].update(p)
        doc["components"]["schemas"].update(s)
    return doc


def openapi(operations):
    return openapi_document(max(1, operations // 5), False)


def openapi_bytes(megabytes):
    # One resource's share, measured, tells how many make the size.
    one = len(json.dumps(openapi_document(2, True))) - len(json.dumps(openapi_document(1, True)))
    base = len(json.dumps(openapi_document(0, True)))
    return openapi_document(max(1, (int(megabytes * 1e6) - base) // one), True)


# The forge's own fields and what its response schemas add to them.
SWAGGER_PROPS = [("title", "string", None), ("body", "string", None), ("state", "string", None),
                 ("priority", "integer", "int64"), ("due_date", "string", "date-time"), ("closed", "boolean", None),
                 ("ref", "string", None), ("weight", "number", None)]
SWAGGER_RESPONSE_PROPS = [("id", "integer", "int64"), ("number", "integer", "int64"), ("url", "string", None),
                          ("html_url", "string", None), ("created_at", "string", "date-time"),
                          ("updated_at", "string", "date-time"), ("comments", "integer", "int64"),
                          ("is_locked", "boolean", None)]


def swagger_props(k, fields):
    props = {}
    for name, typ, fmt in fields:
        p = {"type": typ, "description": "the %s of widget %d" % (name, k)}
        if fmt:
            p["format"] = fmt
        props[name] = p
    return props


def swagger_resource(k):
    """A resource written as the forge writes its own operations (parameters,
    media types, tags and shared responses on every operation, a response
    and an option schema)."""
    ref_ = "#/definitions/"
    w, opt = "Widget%d" % k, "EditWidget%dOption" % k

    def param(name, where, typ, required=False, desc=None):
        p = {"name": name, "in": where}
        if required:
            p["required"] = True
        if desc:
            p["description"] = desc
        p["type"] = typ
        return p
    owner = param("owner", "path", "string", True, "owner of the repo")
    repo = param("repo", "path", "string", True, "name of the repo")
    index = param("index", "path", "integer", True, "index of the widget")
    query = [param("page", "query", "integer", desc="page number of results to return (1-based)"),
             param("limit", "query", "integer", desc="page size of results"),
             param("state", "query", "string", desc="whether the widget is open or closed")]

    def ok(schema):
        return {"200": {"description": "the widget", "schema": schema},
                "403": {"$ref": "#/responses/forbidden"}, "404": {"$ref": "#/responses/notFound"}}

    def op(verb, params, body=None, response=None):
        o = {"operationId": "%sWidget%d" % (verb, k), "summary": "%s a widget" % verb, "parameters": params,
             "responses": ok(response) if response else {"204": {"description": "done"}}}
        if body:
            o["parameters"] = params + [{"name": "body", "in": "body", "schema": {"$ref": ref_ + body}}]
        o.update({"produces": ["application/json"], "consumes": ["application/json"], "tags": ["widget%d" % k],
                  "summary": "%s a widget of kind %d, as the forge's own operations describe theirs" % (verb, k)})
        return o

    listing = {"type": "array", "items": {"$ref": ref_ + w}}
    one = {"$ref": ref_ + w}
    base = "/repos/{owner}/{repo}/widget%ds" % k
    paths = {
        base: {"get": op("list", [owner, repo] + query, response=listing),
               "post": op("create", [owner, repo], body=opt, response=one)},
        base + "/{index}": {"get": op("get", [owner, repo, index], response=one),
                            "patch": op("edit", [owner, repo, index], body=opt, response=one),
                            "delete": op("delete", [owner, repo, index])},
    }
    schemas = {w: {"type": "object", "required": ["title"], "properties": swagger_props(k, SWAGGER_PROPS)}}
    schemas[w]["properties"].update(swagger_props(k, SWAGGER_RESPONSE_PROPS))
    schemas[opt] = {"type": "object", "description": "options for editing a widget of kind %d" % k,
                    "properties": swagger_props(k, SWAGGER_PROPS)}
    return paths, schemas


def swagger(operations, forge_path):
    doc = json.load(open(forge_path))
    count = lambda: sum(len([m for m in item if m in ("get", "post", "put", "patch", "delete")])
                        for item in doc["paths"].values())
    k = 0
    while count() < operations:
        p, s = swagger_resource(k)
        doc["paths"].update(p)
        doc.setdefault("definitions", {}).update(s)
        k += 1
    return doc


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "openapi":
        doc, out = openapi(int(sys.argv[2])), sys.argv[3]
    elif len(sys.argv) == 4 and sys.argv[1] == "openapi-bytes":
        doc, out = openapi_bytes(float(sys.argv[2])), sys.argv[3]
    elif len(sys.argv) == 5 and sys.argv[1] == "swagger":
        doc, out = swagger(int(sys.argv[2]), sys.argv[3]), sys.argv[4]
    else:
        sys.exit(__doc__)
    with open(out, "w") as f:
        json.dump(doc, f, sort_keys=True)
        f.write("\n")


if __name__ == "__main__":
    main()
