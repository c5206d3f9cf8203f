"""The bundled game's walkthroughs played by key events in the browser: after each step the
screen in #screen is the terminal's screen for the same keys, cell for cell, and the live region
holds the plain stream's text of the same input, each line once."""

from web_e2e import (BrowserSession, WebFolder, assert_same_screens, line_keys, plain_lines,
                     run_tests, terminal, terminal_screens, walkthroughs, web_screens)


def test_walkthroughs_match_the_terminal(web_folder, binary):
    for name, lines in walkthroughs():
        steps = [line_keys(line) for line in lines]
        with terminal.TemporaryFolder(terminal.LIGHTHOUSE) as folder:
            term, ended = terminal_screens(binary, folder, steps)
        with terminal.TemporaryFolder(terminal.LIGHTHOUSE) as folder:
            expected_log = plain_lines(binary, folder, lines)
        with WebFolder(web_folder) as site, BrowserSession(site.url("index.html")) as page:
            web = web_screens(page, steps)
            assert_same_screens(web, term, ended, name)
            log = page.log_lines()
            # The plain stream ends with a line end; the live region has no empty last line.
            if expected_log and expected_log[-1] == "":
                expected_log.pop()
            assert log == expected_log, "%s: the live region differs from the plain stream:\n%s" % (
                name, "\n".join("%s %r" % ("  " if a == b else "!!", a) for a, b in
                                zip(log + ["<none>"] * len(expected_log), expected_log + ["<none>"] * len(log))))


if __name__ == "__main__":
    run_tests([test_walkthroughs_match_the_terminal])
