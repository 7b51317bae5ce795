// Automation builds copy the page's console to the app's output, so a refusal
// by the page's content policy shows there even when no page script sees it.
export function policyViolations(app) {
  return app.output.text.split('\n').filter((line) => /Content Security Policy|Refused to/i.test(line));
}
