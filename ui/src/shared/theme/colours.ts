/**
 * Every colour the page's components draw with, one name each, so a colour
 * is spelled once and a component says what it means rather than its code.
 * The themes and the components both read it; translucent shades are made
 * from these with the toolkit's `alpha`.
 */
export const colours = {
  black: '#000',
  white: '#fff',
  /** Near black: the splash, the text on light buttons and on light chips. */
  ink: '#0D0D0D',
  /** The two panes and the detail view's frame. */
  pane: '#111',
  /** Cards, dialogs and menus; also the plus sign on the white code field. */
  surface: '#222222',
  /** A card under the mouse. */
  surfaceHover: '#333',
  /** Text and contained buttons on the dark panes, and the focus rings there. */
  light: '#F0F0F0',
  /** The quieter text buttons and the folder a dialog names. */
  muted: '#aaa',
  /** The size and specs line of the detail view. */
  specs: 'gray',
  /** The hint in an empty list box. */
  hint: '#c8c8c8',
  /** The verification's report under the detail view's actions. */
  report: '#ddd',
  /** The button that confirms a dialog. */
  confirm: '#53b64a',
  /** "Abort" and the remove action. */
  abort: '#e53e3e',
  /** The icon of a product whose folder went missing. */
  folderMissing: '#ffb74d',
  /** The focus ring on the dark panes' light controls. */
  focusRing: '#90caf9',
  /** The focus ring and the disabled look of a button on the white code field. */
  focusOnWhite: '#1976d2',
  disabledOnWhite: '#767676',
} as const;
