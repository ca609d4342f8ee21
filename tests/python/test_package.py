"""The package as a user meets it: what it opens and knows, numpy without astropy, pickling,
docstrings, and type stubs that name what the package has."""

import ast
import inspect
import os
import pathlib
import pickle
import subprocess
import sys

import pytest

import zarnak


def test_a_catalogue_knows_its_folder_zones_and_stars(sky, sky_path, query):
    assert sky.path == sky_path
    assert list(sky.zones) == list(range(0, 1800, 75))
    assert len(sky) == sum(sky.zones.values()) == 200_000
    by_path = zarnak.Catalog(pathlib.Path(sky_path))
    assert by_path.path == sky_path and len(by_path) == len(sky)
    run = query.run(sky_path, "--ra1", "0", "--ra2", "24", "--dec1=-90", "--dec2=90",
                    "--faint", "99.9", "--bright=-2", "--format", "csv")
    assert f"Matching entries: {len(sky)}" in run.stderr
    assert repr(sky) == f"zarnak.Catalog({sky_path!r})  # 200000 stars"


def test_a_catalogue_pickles_as_its_folder(sky):
    copy = pickle.loads(pickle.dumps(sky))
    assert copy.path == sky.path and len(copy) == len(sky)
    assert copy.cone(40, 40, 3, as_array=True).tobytes() == \
        sky.cone(40, 40, 3, as_array=True).tobytes()


def test_numpy_arrays_come_without_importing_astropy(sky_path):
    program = f"""
import sys, numpy as np, zarnak
cat = zarnak.Catalog({sky_path!r})
stars = cat.cone(83.8, -5.4, 2.0, as_array=True)
box = cat.box(350, 10, -5, 5, as_array=True)
pairs = cat.match(np.array([83.8, 10.0]), np.array([-5.4, 20.0]), 1.0, as_array=True)
zones = list(cat.iter_box(0, 360, 80, 90, as_array=True))
assert len(stars) and len(box) and len(pairs.target) and len(zones)
try:
    cat.cone(83.8, 95, 1)
except ValueError:
    pass
loaded = sorted(m for m in sys.modules if m.split(".")[0] == "astropy")
print(loaded)
"""
    run = subprocess.run([sys.executable, "-c", program], capture_output=True, text=True,
                         check=True)
    assert run.stdout.strip() == "[]"


def test_the_package_is_the_commands_version(query, sky_path):
    run = subprocess.run([query.program, "--version"], capture_output=True, text=True,
                         check=True)
    assert run.stdout.strip() == f"zarnak-query {zarnak.__version__}"


PUBLIC = ["cone", "box", "match", "query_region", "iter_box", "iter_cone"]


@pytest.mark.parametrize("name", PUBLIC)
def test_every_search_has_a_docstring_naming_its_arguments(name):
    function = getattr(zarnak.Catalog, name)
    text = inspect.getdoc(function)
    assert text and len(text.splitlines()) >= 3
    for parameter in list(inspect.signature(function).parameters)[1:]:
        if name.startswith("iter_"):
            continue  # they refer to box() and cone() for their arguments
        assert parameter in text, f"{name}: {parameter}"
    for thing in (zarnak, zarnak.Catalog, zarnak.CatalogError, zarnak.MatchResult):
        assert inspect.getdoc(thing)


def stub_classes():
    stub = pathlib.Path(zarnak.__file__).with_name("__init__.pyi")
    tree = ast.parse(stub.read_text())
    classes = {node.name: node for node in tree.body if isinstance(node, ast.ClassDef)}
    names = {node.target.id for node in tree.body if isinstance(node, ast.AnnAssign)}
    return classes, names


def test_the_stubs_name_every_public_name_with_its_arguments():
    classes, names = stub_classes()
    assert set(zarnak.__all__) <= set(classes)
    assert "__version__" in names
    assert pathlib.Path(zarnak.__file__).with_name("py.typed").exists()
    stubbed = classes["Catalog"]
    methods = {}
    for node in stubbed.body:
        if isinstance(node, ast.FunctionDef):
            methods.setdefault(node.name, []).append(node)
    public = {n for n in vars(zarnak.Catalog) if not n.startswith("_")} | {"__init__", "__len__"}
    assert public <= set(methods), public - set(methods)
    for name in PUBLIC:
        real = inspect.signature(getattr(zarnak.Catalog, name))
        real_keywords = {p.name for p in real.parameters.values()
                         if p.kind is inspect.Parameter.KEYWORD_ONLY}
        for overload in methods[name]:
            keywords = {a.arg for a in overload.args.kwonlyargs}
            assert keywords == real_keywords, name
    fields = [node.target.id for node in classes["MatchResult"].body
              if isinstance(node, ast.AnnAssign)]
    assert fields == list(zarnak.MatchResult._fields)


def test_the_module_is_the_one_built_here():
    assert os.path.dirname(zarnak.__file__).endswith(os.path.join("python", "zarnak"))
