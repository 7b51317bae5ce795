import { colours } from '../../shared/theme/colours';

/** The look product and download cards share. */
export const cardLook = {
  backgroundColor: colours.surface,
  color: colours.white,
  padding: '8px',
  margin: '8px',
  borderRadius: '8px',
  cursor: 'pointer',
  // The list box is a scrolling flex column; cards keep their height in it.
  flexShrink: 0,
  '&:hover': { backgroundColor: colours.surfaceHover },
};
