#!/usr/bin/env python3
"""Writes a generated API description for the description-loading benchmark.

Usage:
  gen_description.py openapi OPERATIONS OUT_FILE
  gen_description.py swagger OPERATIONS FORGE_SWAGGER OUT_FILE

`openapi`: an OpenAPI 3.0 document of OPERATIONS operations, five per
resource (about 500 bytes each), on forge-like paths (/repos/{owner}/{repo}/widget<k>s and
/repos/{owner}/{repo}/widget<k>s/{index}): listings with page, limit and
state query parameters, and creates and edits with JSON bodies of eight
properties through a `$ref` to the resource's schema. The resource `widget0` is the
one the benchmark's policy grants.

`swagger`: the forge's embedded Swagger 2.0 description with generated
resources of the same shape, written in the forge's own style, added until it
has about OPERATIONS operations, so the forge policy's grants all still
resolve to the operations they name.

Deterministic: the same arguments give the same bytes.
"""
import json
import sys

PROPS = [("title", "string", None), ("body", "string", None), ("state", "string", None),
         ("priority", "integer", "int64"), ("due_date", "string", "date-time"), ("closed", "boolean", None),
         ("ref", "string", None), ("weight", "number", None)]
# What the forge's own response schemas add to the editable fields.
RESPONSE_PROPS = [("id", "integer", "int64"), ("number", "integer", "int64"), ("url", "string", None),
                  ("html_url", "string", None), ("created_at", "string", "date-time"),
                  ("updated_at", "string", "date-time"), ("comments", "integer", "int64"),
                  ("is_locked", "boolean", None)]


def text(name, k):
    return "the %s of widget %d" % (name, k)


def schema_props(k, fields=PROPS):
    props = {}
    for name, typ, fmt in fields:
        p = {"type": typ, "description": text(name, k)}
        if fmt:
            p["format"] = fmt
        props[name] = p
    return props


def param(name, where, typ, swagger, required=False, desc=None):
    p = {"name": name, "in": where}
    if required:
        p["required"] = True
    if desc:
        p["description"] = desc
    if swagger:
        p["type"] = typ
    else:
        p["schema"] = {"type": typ}
    return p


def resource(k, swagger):
    """The paths and schemas of resource k. The Swagger 2.0 ones are written
    as the forge writes its own (parameters, media types, tags and shared
    responses on every operation, a response and an option schema), so the
    whole document has the forge's bytes per operation."""
    ref = ("#/definitions/" if swagger else "#/components/schemas/")
    w, opt = "Widget%d" % k, ("EditWidget%dOption" % k if swagger else "Widget%d" % k)
    owner = param("owner", "path", "string", swagger, True, "owner of the repo")
    repo = param("repo", "path", "string", swagger, True, "name of the repo")
    index = param("index", "path", "integer", swagger, True, "index of the widget")
    query = [param("page", "query", "integer", swagger, desc="page number of results to return (1-based)"),
             param("limit", "query", "integer", swagger, desc="page size of results"),
             param("state", "query", "string", swagger, desc="whether the widget is open or closed")]

    def ok(schema):
        if swagger:
            return {"200": {"description": "the widget", "schema": schema},
                    "403": {"$ref": "#/responses/forbidden"}, "404": {"$ref": "#/responses/notFound"}}
        return {"200": {"description": "the widget", "content": {"application/json": {"schema": schema}}}}

    def op(verb, params, body=None, response=None):
        o = {"operationId": "%sWidget%d" % (verb, k), "summary": "%s a widget" % verb, "parameters": params,
             "responses": ok(response) if response else {"204": {"description": "done"}}}
        if body:
            if swagger:
                o["parameters"] = params + [{"name": "body", "in": "body", "schema": {"$ref": ref + body}}]
            else:
                o["requestBody"] = {"content": {"application/json": {"schema": {"$ref": ref + body}}}}
        if swagger:
            o.update({"produces": ["application/json"], "consumes": ["application/json"], "tags": ["widget%d" % k],
                      "summary": "%s a widget of kind %d, as the forge's own operations describe theirs" % (verb, k)})
        return o

    listing = {"type": "array", "items": {"$ref": ref + w}}
    one = {"$ref": ref + w}
    base = "/repos/{owner}/{repo}/widget%ds" % k
    if swagger:
        paths = {
            base: {"get": op("list", [owner, repo] + query, response=listing),
                   "post": op("create", [owner, repo], body=opt, response=one)},
            base + "/{index}": {"get": op("get", [owner, repo, index], response=one),
                                "patch": op("edit", [owner, repo, index], body=opt, response=one),
                                "delete": op("delete", [owner, repo, index])},
        }
    else:
        # The path parameters declared once per path, as descriptions may.
        paths = {
            base: {"parameters": [owner, repo], "get": op("list", query, response=listing),
                   "post": op("create", [], body=opt, response=one)},
            base + "/{index}": {"parameters": [owner, repo, index], "get": op("get", [], response=one),
                                "patch": op("edit", [], body=opt, response=one), "delete": op("delete", [])},
        }
    schemas = {w: {"type": "object", "required": ["title"], "properties": schema_props(k)}}
    if swagger:
        schemas[w]["properties"].update(schema_props(k, RESPONSE_PROPS))
        schemas[opt] = {"type": "object", "description": "options for editing a widget of kind %d" % k,
                        "properties": schema_props(k)}
    return paths, schemas


def openapi(operations):
    paths, schemas = {}, {}
    for k in range(max(1, operations // 5)):
        p, s = resource(k, False)
        paths.update(p)
        schemas.update(s)
    return {"openapi": "3.0.3", "info": {"title": "generated forge", "version": "1.0"},
            "servers": [{"url": "https://forge.test/api/v1"}], "paths": paths,
            "components": {"schemas": schemas}}


def swagger(operations, forge_path):
    doc = json.load(open(forge_path))
    count = lambda: sum(len([m for m in item if m in ("get", "post", "put", "patch", "delete")])
                        for item in doc["paths"].values())
    k = 0
    while count() < operations:
        p, s = resource(k, True)
        doc["paths"].update(p)
        doc.setdefault("definitions", {}).update(s)
        k += 1
    return doc


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "openapi":
        doc, out = openapi(int(sys.argv[2])), sys.argv[3]
    elif len(sys.argv) == 5 and sys.argv[1] == "swagger":
        doc, out = swagger(int(sys.argv[2]), sys.argv[3]), sys.argv[4]
    else:
        sys.exit(__doc__)
    with open(out, "w") as f:
        json.dump(doc, f, sort_keys=True)
        f.write("\n")


if __name__ == "__main__":
    main()
