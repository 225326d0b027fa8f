"""The README's Python examples run as written, from a copy of the repository's examples."""

import os
import pathlib
import re
import shutil
import subprocess
import sys

import pytest

from conftest import EXAMPLES

README = EXAMPLES.parent / "README.md"


def examples():
    text = README.read_text()
    section = text[text.index("## From Python"):]
    section = section[:section.index("\n## ", 1)]
    return re.findall(r"```python\n(.*?)```", section, flags=re.S)


def test_the_readme_has_python_examples():
    assert len(examples()) >= 3


@pytest.mark.parametrize("index", range(len(examples())))
def test_a_readme_example_runs(tmp_path, index):
    shutil.copytree(EXAMPLES, tmp_path / "examples")
    script = tmp_path / "example.py"
    script.write_text(examples()[index])
    done = subprocess.run([sys.executable, str(script)], cwd=tmp_path, capture_output=True,
                          text=True, env=dict(os.environ), timeout=300)
    assert done.returncode == 0, done.stderr
