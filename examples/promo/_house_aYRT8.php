com.yrtgames.oasis
