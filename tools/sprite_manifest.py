# The sprite manifest format that every art generator writes: a JSON object
# with "_comment" first, then one picture per line, in the order given.
import json


def write_manifest(path, comment, entries):
    items = [("_comment", comment)] + list(entries)
    with open(path, "w") as f:
        f.write("{\n")
        f.write(",\n".join(f"  {json.dumps(k)}: {json.dumps(v)}" for k, v in items))
        f.write("\n}\n")
